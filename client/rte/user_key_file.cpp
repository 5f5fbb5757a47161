// The user-key file .XUSER: an image of 34 pages held in memory, read from
// and written back to the file whole; entries found by key or by index.
#include "client/rte/user_key_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/rte/blank_fields.h"
#include "client/rte/byte_fields.h"
#include "client/rte/diagnostics.h"
#include "client/rte/name_scrambler.h"
#include "client/rte/process.h"

namespace {

constexpr int kKeyWidth = 18;
// The owner page carries these fields in its entry body, so they must fit in one entry; the
// assertion stops the build if they no longer do.
constexpr int kOwnerFields = sql21_crypt_words * sql21_field_width;  // 120
static_assert(kOwnerFields <= sql13_entry_size);

// State of the layer (process-wide).
struct XuserState {
  // Each page is a 4-byte number followed by an entry body. Page 0 has number 0 and holds the
  // owner; a stored entry's number equals its own page index; one free marker follows the last
  // entry. After two entries the numbers run 0, 1, 2, marker, and then 0 in pages never used.
  unsigned char image[sql13_file_size];
  // -1 means no file is open; close_xuser_file and sqlxuopenuser both rely on that value.
  int fd = -1;
  bool file_exists = false;  // found at open, or its first entry stored
  // Set before the open is tried, because open_xuser_file creates a missing file only while this
  // is true.
  bool held_open = false;    // between sqlxuopenuser and sqlxucloseuser
  bool created = false;      // this held-open session created the file
};
// One image and one descriptor serve the whole process without a lock, so calls into this layer
// must not overlap.
XuserState g_xu;

void fail(char* errtext, uint8_t* ok, const char* text) {
  *ok = 0;
  sql_set_errtext(errtext, text);
}

// Only the space character counts as blank. A field of zero bytes is content here, so a
// zero-filled key passes the blank-key checks.
bool only_blank_field(const char* field, int width) {
  for (int i = 0; i < width; ++i) {
    if (field[i] != ' ') return false;
  }
  return true;
}

// The length is logged with %d, so a size beyond the int range is cut to INT_MAX instead of
// wrapping.
int clamp_size(off_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

// ---- Pages of the image ---------------------------------------------------------

unsigned char* page_at(int page) { return g_xu.image + page * sql13_page_size; }
int32_t page_number(int page) { return static_cast<int32_t>(get_le32(page_at(page))); }

// Changes the image in memory only; the file sees the page when close_xuser_file writes the image
// back. Page numbers run from 0 to sql13_pages - 1.
bool write_page(int page, int32_t number, const unsigned char* body) {
  if (page < 0 || page >= sql13_pages) {
    sqlrtemsg8(-11761, "sql13c_wr_xu_rec: illegal xuser entry, pageno = %d\n", page);
    return false;
  }
  put_le32(page_at(page), static_cast<uint32_t>(number));
  std::memcpy(page_at(page) + 4, body, sql13_entry_size);
  return true;
}

bool read_page(int page, int32_t* number, unsigned char* body) {
  if (page < 0 || page >= sql13_pages) {
    sqlrtemsg8(-11761, "sql13c_rd_xu_rec: illegal xuser entry, page no = %d\n", page);
    return false;
  }
  *number = page_number(page);
  std::memcpy(body, page_at(page) + 4, sql13_entry_size);
  return true;
}

// The owner of the file: the effective user id as 18 digits, scrambled.
void owner_cryptname(cryptname* crypt) {
  // The precision pads with zeros: user id 1000 becomes 000000000000001000. owner_matches repeats
  // the same steps, so a change to this format makes existing files fail the owner check.
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.18ld", static_cast<long>(geteuid()));
  char name[sql21_name_width];
  sql47_ctop(name, digits, sql21_name_width);
  sql21put_name(name, crypt);
}

bool write_owner_page() {
  cryptname crypt;
  owner_cryptname(&crypt);
  unsigned char body[sql13_entry_size] = {};
  for (int i = 0; i < sql21_crypt_words; ++i) {
    sql21write_crypt(crypt.word[i], reinterpret_cast<char*>(body) + i * sql21_field_width);
  }
  return write_page(0, 0, body);
}

// The marker value must lie outside 1..32, since find_key takes a number in that range for a
// stored entry.
bool write_free_marker(int page) {
  unsigned char body[sql13_entry_size] = {};
  return write_page(page, sql13_free_marker, body);
}

bool write_entry_page(int page, const xuser_entry* entry) {
  // The default server database goes into a copy, so the caller's entry keeps its blank field.
  xuser_entry stored = *entry;
  if (only_blank_field(stored.xu_serverdb, sizeof stored.xu_serverdb)) {
    sql13_default_serverdb(stored.xu_serverdb);
  }
  unsigned char body[sql13_entry_size];
  sql13_encode_entry(&stored, body);
  // The page index is passed twice, as position and as number; sqlindexuser accepts a page only
  // when the two agree.
  return write_page(page, page, body);
}

// The page of `key` (1..32), or 0. *free_page is the page of the free
// marker behind the stored entries, or 0 when the walk found none.
int find_key(const char* key, int* free_page) {
  *free_page = 0;
  // The walk goes one page past the last possible entry because with 32 entries the marker sits on
  // page 33. It then returns free_page 33, which sqlputuser rejects as no space left.
  for (int page = 1; page <= sql13_max_entries + 1; ++page) {
    int32_t number = page_number(page);
    // Entries are stored without gaps from page 1, so the first number outside the range ends the
    // list. A page that is still zero ends it too, but reports no free page.
    if (number < 1 || number > sql13_max_entries) {
      if (number == sql13_free_marker) *free_page = page;
      return 0;
    }
    // The key is the first field of the body, and all 18 bytes are compared, so case and padding
    // must match exactly.
    if (std::memcmp(page_at(page) + 4, key, kKeyWidth) == 0) return page;
  }
  return 0;
}

// ---- Opening and closing --------------------------------------------------------

bool owner_matches() {
  // Page 0 is written with number 0, so any other value means it is not an owner page.
  if (page_number(0) != 0) {
    sqlrtemsg8(-11764, "sql13c_chk_euid : cannot read euid page \n");
    return false;
  }
  cryptname crypt;
  owner_cryptname(&crypt);
  const char* fields = reinterpret_cast<const char*>(page_at(0) + 4);
  for (int i = 0; i < sql21_crypt_words; ++i) {
    if (sql21read_crypt(fields + i * sql21_field_width) != crypt.word[i]) return false;
  }
  return true;
}

void close_descriptor() {
  if (g_xu.fd >= 0) close(g_xu.fd);
  g_xu.fd = -1;
}

bool open_xuser_file(char* errtext) {
  std::memset(g_xu.image, 0, sizeof g_xu.image);
  g_xu.file_exists = false;
  char path[PATH_MAX];
  bool have_path = sql13_xuser_path(path, sizeof path);
  bool exists = false;
  if (have_path) {
    if (access(path, F_OK) == 0) {
      // An access error other than ENOENT is logged but leaves exists false. The O_EXCL create
      // below then still refuses to replace a file that is there.
      exists = true;
    } else if (errno != ENOENT) {
      sqlrtemsg8(-11762, "look_for_xuser_f: access error, %s\n", sqlerrs());
    }
  }
  if (!exists) {
    // Per-call operations never create the file; only a session started by sqlxuopenuser gets past
    // this point.
    if (!g_xu.held_open) {
      sql_set_errtext(errtext, NO_XUSER_FILE);
      return false;
    }
    // O_EXCL: a file that appeared since the look-up is never truncated,
    // and a link in its place is not followed. O_CLOEXEC: the commands the
    // runtime starts never inherit the descriptor of the stored logins.
    int fd = have_path ? open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
    if (fd < 0) {
      sql_set_errtext(errtext, CANNOT_CREATE_XUSER_FILE);
      sqlrtemsg8(-11754, "sql13c_open_xu_f: open error creat, %s\n", have_path ? sqlerrs() : "path too long");
      return false;
    }
    g_xu.fd = fd;
    g_xu.created = true;
    // The new file stays empty until close writes the image. file_exists remains false, which
    // tells sqlputuser to set up the owner page with the first entry.
    return true;
  }

  struct stat st;
  bool have_stat = stat(path, &st) == 0;
  if (!have_stat) sqlrtemsg8(-11753, "sql13c_open_xu_f: stat error, %s\n", sqlerrs());
  // O_NOCTTY: a terminal in the file's place (refused below) is never
  // taken as the controlling terminal.
  int fd = open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    sql_set_errtext(errtext, CANNOT_OPEN_XUSER_FILE);
    sqlrtemsg8(-11750, "sql13c_open_xu_f: open error, %s\n", sqlerrs());
    return false;
  }
  g_xu.fd = fd;
  if (!have_stat || !S_ISREG(st.st_mode) || st.st_size < sql13_short_file_size) {
    sql_set_errtext(errtext, CANNOT_READ_XU_ENTRY);
    sqlrtemsg8(-11758, "sql13c_open_xu_f: reading error, illegal length= %d\n",
               have_stat ? clamp_size(st.st_size) : 0);
    // An empty regular file is removed, so a later held-open session can create a new one. This
    // call still fails.
    if (have_stat && S_ISREG(st.st_mode) && st.st_size == 0) unlink(path);
    close_descriptor();
    return false;
  }
  size_t count = 0;
  // read may deliver less than asked, so pieces are gathered until the image is full or the file
  // ends; a read broken off by a signal is repeated.
  while (count < sizeof g_xu.image) {
    ssize_t n = read(fd, g_xu.image + count, sizeof g_xu.image - count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      sql_set_errtext(errtext, CANNOT_READ_XU_ENTRY);
      sqlrtemsg8(-11755, "sql13c_open_xu_f: reading error, %s\n", sqlerrs());
      std::memset(g_xu.image, 0, sizeof g_xu.image);
      close_descriptor();
      return false;
    }
    if (n == 0) break;
    count += static_cast<size_t>(n);
  }
  // Two lengths are accepted, the full and the short one. Since close always writes the full
  // image, a short file has grown to full size after its first complete write-back.
  if (count != static_cast<size_t>(sql13_file_size) &&
      count != static_cast<size_t>(sql13_short_file_size)) {
    sql_set_errtext(errtext, CANNOT_READ_XU_ENTRY);
    sqlrtemsg8(-11756, "sql13c_open_xu_f: reading error    , count     = %d\n",
               static_cast<int>(count));
    std::memset(g_xu.image, 0, sizeof g_xu.image);
    close_descriptor();
    return false;
  }
  if (count == static_cast<size_t>(sql13_short_file_size)) {
    std::memset(g_xu.image + count, 0, sizeof g_xu.image - count);
  }
  if (!owner_matches()) {
    sql_set_errtext(errtext, DIFFERENT_EUIDS);
    sqlrtemsg8(-11757, "sql13c_open_xu_f: euids are different \n");
    // The image is wiped on refusal, so another user's entries do not stay in memory.
    std::memset(g_xu.image, 0, sizeof g_xu.image);
    close_descriptor();
    return false;
  }
  g_xu.file_exists = true;
  return true;
}

bool close_xuser_file() {
  if (g_xu.fd < 0) return false;
  bool ok = true;
  // Reading has left the file offset behind the data; without the rewind the image would be
  // appended instead of replacing the old pages.
  if (lseek(g_xu.fd, 0, SEEK_SET) < 0) {
    sqlrtemsg8(-11759, "sql13c_close_xuf: lseek error, %s\n", sqlerrs());
    ok = false;
  }
  size_t written = 0;
  while (ok && written < sizeof g_xu.image) {
    ssize_t n = write(g_xu.fd, g_xu.image + written, sizeof g_xu.image - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      sqlrtemsg8(-11760, "sql13c_close_xuf: writing error(<0), %s\n", sqlerrs());
      ok = false;
    } else if (n == 0) {
      sqlrtemsg8(-11760, "sql13c_close_xuf: writing error, count = %d\n", static_cast<int>(written));
      ok = false;
    } else {
      written += static_cast<size_t>(n);
    }
  }
  // The image is gone after this, even when writing failed, so operations must copy out their
  // results before end_call.
  std::memset(g_xu.image, 0, sizeof g_xu.image);
  // close can report a write error that was delayed, so its result counts towards success.
  if (close(g_xu.fd) != 0) ok = false;
  g_xu.fd = -1;
  return ok;
}

// Per-call mode: every operation opens the file first and closes it after.
bool begin_call(char* errtext, uint8_t* ok) {
  if (g_xu.held_open) return true;
  if (!open_xuser_file(errtext)) {
    *ok = 0;
    return false;
  }
  return true;
}

void end_call(char* errtext, uint8_t* ok) {
  if (g_xu.held_open) return;
  // A failed close replaces the error text of the operation itself, and turns a successful one
  // into a failure.
  if (!close_xuser_file()) fail(errtext, ok, CLOSE_ERR_XUSER_FILE);
}

// Success is assumed at the start; later steps only ever lower ok to 0.
void start_call(char* errtext, uint8_t* ok) {
  sql_blank_errtext(errtext);
  *ok = 1;
}

}  // namespace

// ---- Entries -----------------------------------------------------------------------

bool sql13_default_serverdb(char* serverdb) {
  std::memset(serverdb, ' ', sql_serverdb_width);
  const char* value = sql01_dbname;
  if (value == nullptr) return false;
  char field[sql_serverdb_width];
  sql47_ctop(field, value, sql_serverdb_width);
  if (only_blank_field(field, sql_serverdb_width)) return false;
  std::memcpy(serverdb, field, sql_serverdb_width);
  return true;
}

// xu_key and xu_fill are left alone: sqlgetuser calls this before its search and still needs the
// caller's key. When a lookup fails, the caller is left with these defaults.
void sql13_entry_defaults(xuser_entry* entry) {
  std::memset(entry->xu_servernode, ' ', sizeof entry->xu_servernode);
  sql13_default_serverdb(entry->xu_serverdb);
  std::memset(entry->xu_user, ' ', sizeof entry->xu_user);
  std::memset(entry->xu_password, 0, sizeof entry->xu_password);
  std::memset(entry->xu_sqlmode, ' ', sizeof entry->xu_sqlmode);
  entry->xu_cachelimit = -1;
  entry->xu_timeout = -1;
  entry->xu_isolation = -1;
}

// Fixed offsets keep the file layout independent of struct padding. Each offset is the previous
// one plus its width, as in 20 + 64 = 84, and the last field ends at 160. sql13_decode_entry must
// mirror any change, and existing files depend on the layout.
void sql13_encode_entry(const xuser_entry* e, unsigned char* b) {
  std::memcpy(b + 0, e->xu_key, 18);
  std::memcpy(b + 18, e->xu_fill, 2);
  std::memcpy(b + 20, e->xu_servernode, 64);
  std::memcpy(b + 84, e->xu_serverdb, 18);
  std::memcpy(b + 102, e->xu_user, 18);
  std::memcpy(b + 120, e->xu_password, 24);
  std::memcpy(b + 144, e->xu_sqlmode, 8);
  put_le32(b + 152, static_cast<uint32_t>(e->xu_cachelimit));
  put_le16(b + 156, static_cast<uint16_t>(e->xu_timeout));
  put_le16(b + 158, static_cast<uint16_t>(e->xu_isolation));
}

void sql13_decode_entry(const unsigned char* b, xuser_entry* e) {
  std::memcpy(e->xu_key, b + 0, 18);
  std::memcpy(e->xu_fill, b + 18, 2);
  std::memcpy(e->xu_servernode, b + 20, 64);
  std::memcpy(e->xu_serverdb, b + 84, 18);
  std::memcpy(e->xu_user, b + 102, 18);
  std::memcpy(e->xu_password, b + 120, 24);
  std::memcpy(e->xu_sqlmode, b + 144, 8);
  e->xu_cachelimit = static_cast<int32_t>(get_le32(b + 152));
  e->xu_timeout = static_cast<int16_t>(get_le16(b + 156));
  e->xu_isolation = static_cast<int16_t>(get_le16(b + 158));
}

bool sql13_xuser_path(char* path, int size) {
  const char* home = std::getenv("HOME");
  int n = home != nullptr ? std::snprintf(path, static_cast<size_t>(size), "%s/.XUSER", home)
                          : std::snprintf(path, static_cast<size_t>(size), ".XUSER");
  // snprintf returns the length the full path needs without its terminator, so n must stay below
  // size. With size 10, HOME "/a" gives 9 characters and fits; "/ab" gives 10 and is refused.
  // Without HOME the path is relative to the current directory.
  return n >= 0 && n < size;
}

// ---- Operations ---------------------------------------------------------------------

void sqlindexuser(int16_t index, xuser_entry* entry, char* errtext, uint8_t* ok) {
  start_call(errtext, ok);
  sql13_entry_defaults(entry);
  if (index < 1 || index > sql13_max_entries) {
    fail(errtext, ok, ILL_USER_INDEX);
    sqlrtemsg8(-11751, "sqlindexuser    : illegal user index : %d\n", index);
    return;
  }
  if (!begin_call(errtext, ok)) return;
  int32_t number = 0;
  unsigned char body[sql13_entry_size];
  // The number check tells a stored entry from a marker or unused page, whose number differs from
  // the index.
  if (read_page(index, &number, body) && number == index) {
    sql13_decode_entry(body, entry);
  } else {
    fail(errtext, ok, NO_XUSER_ENTRY_FOUND);
  }
  end_call(errtext, ok);
}

void sqlgetuser(xuser_entry* entry, char* errtext, uint8_t* ok) {
  start_call(errtext, ok);
  sql13_entry_defaults(entry);
  if (only_blank_field(entry->xu_key, kKeyWidth)) {
    fail(errtext, ok, BLANK_USERKEY);
    return;
  }
  if (!begin_call(errtext, ok)) return;
  int free_page = 0;
  int page = find_key(entry->xu_key, &free_page);
  int32_t number = 0;
  unsigned char body[sql13_entry_size];
  if (page != 0 && read_page(page, &number, body)) {
    sql13_decode_entry(body, entry);
  } else {
    fail(errtext, ok, NO_XUSER_ENTRY_FOUND);
  }
  end_call(errtext, ok);
}

void sqlputuser(xuser_entry* entry, char* errtext, uint8_t* ok) {
  start_call(errtext, ok);
  if (!begin_call(errtext, ok)) return;
  // Reached only in a held-open session, because per-call mode has already failed on a missing
  // file.
  if (!g_xu.file_exists) {
    // The first entry of a new file goes under "DEFAULT".
    std::memset(g_xu.image, 0, sizeof g_xu.image);
    write_owner_page();
    // This overwrites the key in the caller's own entry, whatever it held before.
    sql47_ctop(entry->xu_key, "DEFAULT", kKeyWidth);
    write_entry_page(1, entry);
    write_free_marker(2);
    g_xu.file_exists = true;
  } else if (only_blank_field(entry->xu_key, kKeyWidth)) {
    fail(errtext, ok, BLANK_USERKEY);
  } else {
    int free_page = 0;
    int page = find_key(entry->xu_key, &free_page);
    if (page != 0) {
      // A known key is replaced on its own page, so the other entries keep their index.
      write_entry_page(page, entry);
    } else if (free_page < 1 || free_page > sql13_max_entries) {
      fail(errtext, ok, NO_SPACE_LEFT);
    } else {
      write_entry_page(free_page, entry);
      // The marker moves one page on to keep the list terminated. Filling page 32 puts it on page
      // 33, the last page of the image.
      write_free_marker(free_page + 1);
    }
  }
  end_call(errtext, ok);
}

void sqlxuopenuser(char* errtext, uint8_t* ok) {
  start_call(errtext, ok);
  // Opening twice is harmless, while a session whose open failed has no descriptor and tries
  // again.
  if (g_xu.held_open && g_xu.fd >= 0) return;
  g_xu.held_open = true;
  g_xu.created = false;
  if (!open_xuser_file(errtext)) *ok = 0;
}

void sqlxucloseuser(char* errtext, uint8_t* ok) {
  start_call(errtext, ok);
  if (!close_xuser_file()) fail(errtext, ok, CLOSE_ERR_XUSER_FILE);
  // Only a file this session created and never filled is removed; a file
  // that failed to open belongs to somebody and stays as it is.
  if (g_xu.created && !g_xu.file_exists) sqlclearuser();
  g_xu.held_open = false;
  g_xu.created = false;
  g_xu.file_exists = false;
}

int sqlclearuser() {
  char path[PATH_MAX];
  if (!sql13_xuser_path(path, sizeof path)) return 1;
  // A file that is already missing counts as cleared; 0 is returned only when unlink fails for
  // another reason.
  if (unlink(path) == 0 || errno == ENOENT) return 1;
  sqlrtemsg8(-11752, "sqlclearuser    : unlink error, %s\n", sqlerrs());
  return 0;
}

// The three inputs are not read, so they may be null; out must be valid.
void sqlinfouser(const void*, const void*, const void*, uint8_t* out) { *out = 0; }

