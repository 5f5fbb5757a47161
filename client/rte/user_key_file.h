// The user-key file: stored connect parameters per user, up to 32 entries
// under 18-character user keys, in the file .XUSER of the home directory.
// The SQL runtime reads the entries by index; the option analysis reads the
// entry "DEFAULT" by key. Page 0 of the file names the owning effective user
// in scrambled form, and a process of another effective user is refused.
//
// File layout (integers little-endian):
//   34 pages of 164 bytes (5576 bytes); a file of 10 pages (1640 bytes) is
//   read as well, its missing pages counting as zero.
//   page = int32 page number + 160 bytes
//   page 0     number 0: owner = the effective user id as "%.18ld",
//              scrambled, written as six 20-character decimal fields
//              (120 bytes), then 40 zero bytes
//   page 1..32 number = its index: one xuser_entry
//   behind the last entry: number -99 (free marker), rest zero
//   all other pages zero
#pragma once

#include <cstdint>

// One stored set of connect parameters (160 bytes, fields in this order).
struct xuser_entry {
  char xu_key[18];         // user key, blank-padded; compared byte for byte
  char xu_fill[2];         // not interpreted; stored and returned as they are
  char xu_servernode[64];  // blank = local host
  char xu_serverdb[18];    // blank is replaced on storing by the default
  char xu_user[18];
  unsigned char xu_password[24];  // cryptname of the password; all zero = none
  char xu_sqlmode[8];
  int32_t xu_cachelimit;   // -1 = not set
  int16_t xu_timeout;      // -1 = not set
  int16_t xu_isolation;    // -1 = not set
};
static_assert(sizeof(xuser_entry) == 160);

constexpr int sql13_entry_size = 160;
constexpr int sql13_page_size = 164;
constexpr int sql13_pages = 34;
constexpr int sql13_max_entries = 32;
constexpr int sql13_file_size = sql13_page_size * sql13_pages;  // 5576
constexpr int sql13_short_file_size = sql13_page_size * 10;     // 1640
constexpr int32_t sql13_free_marker = -99;
static_assert(sql13_file_size == 5576);
static_assert(sql13_short_file_size == 1640);

// Failure texts (each fills the 40-character error text, blank-padded).
inline constexpr char NO_XUSER_FILE[] = "cannot find xuser file";
inline constexpr char CANNOT_CREATE_XUSER_FILE[] = "cannot create xuser file";
inline constexpr char CANNOT_OPEN_XUSER_FILE[] = "cannot open xuser file";
inline constexpr char CANNOT_READ_XU_ENTRY[] = "cannot read xuser entry";
inline constexpr char DIFFERENT_EUIDS[] = "NOT OWNER OF FILE, PERMISSION DENIED";
inline constexpr char CLOSE_ERR_XUSER_FILE[] = "error by closing xuser file";
inline constexpr char BLANK_USERKEY[] = "blank user key not allowed";
inline constexpr char NO_SPACE_LEFT[] = "space for user entries exhausted";
inline constexpr char NO_XUSER_ENTRY_FOUND[] = "no entry found";
inline constexpr char ILL_USER_INDEX[] = "illegal user index";

// Every operation below takes a 40-character error text (filled with blanks
// at the start, the failure text on failure) and an ok byte (1 success,
// 0 failure). In the per-call mode (the start state) each call opens, reads,
// writes back and closes the file; between sqlxuopenuser and sqlxucloseuser
// the calls work on the image held in memory.

// Fills `entry` (all but the key and the two bytes) with the defaults: blank
// node, user and SQL mode, server database = the process's default server
// database (SERVERDB, else DBNAME; first 18 characters; blank when unset or
// blanks only), zero password, cache limit, time-out and isolation -1.
void sql13_entry_defaults(xuser_entry* entry);

// The process's default server database as an 18-character blank-padded
// field; false (and blanks) when none is set or it is blanks only.
bool sql13_default_serverdb(char* serverdb);

// The 160 bytes of an entry as the file holds them, and back.
void sql13_encode_entry(const xuser_entry* entry, unsigned char* bytes);
void sql13_decode_entry(const unsigned char* bytes, xuser_entry* entry);

// The entry on page `index` (1..32). Defaults first; an index out of range,
// a missing file or an empty page give ok 0 (the entry keeps the defaults).
void sqlindexuser(int16_t index, xuser_entry* entry, char* errtext, uint8_t* ok);

// The entry stored under entry->xu_key: all but the key are set to the
// defaults, then the stored entry is copied. A blank key or a key that is
// not stored give ok 0.
void sqlgetuser(xuser_entry* entry, char* errtext, uint8_t* ok);

// Stores `entry` under its key (a stored key is replaced in place, a new key
// takes the free page). The first entry of a file just created in the
// held-open mode is stored under "DEFAULT", and the caller's key becomes
// "DEFAULT" too. A blank server database is stored as the default one.
void sqlputuser(xuser_entry* entry, char* errtext, uint8_t* ok);

// Switches to the held-open mode and opens the file, creating it (mode 0600)
// when it is missing. Called while the file is held open already, it
// changes nothing and succeeds.
void sqlxuopenuser(char* errtext, uint8_t* ok);

// Writes the image back, closes the file and returns to the per-call mode.
// A file that this held-open session created and that never received an
// entry is removed again.
void sqlxucloseuser(char* errtext, uint8_t* ok);

// Removes the file when it exists: 1 success (also when there is no file),
// 0 when the removal failed (with a diagnostic message).
int sqlclearuser();

// Sets *out to 0; the other arguments are not read.
void sqlinfouser(const void* unused1, const void* unused2, const void* unused3, uint8_t* out);

// The path of the file: $HOME/.XUSER, or .XUSER without HOME.
// Writes a zero-ended path into `path` (capacity `size`); false when it
// does not fit.
bool sql13_xuser_path(char* path, int size);
