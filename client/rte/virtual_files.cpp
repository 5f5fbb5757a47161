// Virtual files: the process-wide tables of the layer, its set-up and
// finish, and the opening, positioning, closing and erasing of files. The
// header block, the buffer transfer and the record readers and writers are
// in record_formats.cpp.
#include "client/rte/virtual_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "client/rte/blank_fields.h"
#include "client/rte/file_name_expansion.h"
#include "client/rte/memory.h"
#include "client/rte/process.h"
#include "client/rte/virtual_file_table.h"

sql06_vf_entry real_files[8];
sql06_buffer_slot buftable[8];
sql06_pool_block free_table[16];
sql06_file_count file_cnt;

static_assert(sizeof real_files / sizeof real_files[0] == sql_vf_max_files);
static_assert(sizeof free_table / sizeof free_table[0] == sql_vf_max_pool_blocks);
static_assert(sizeof(sql06_vf_entry::name) == sql_hostfile_width + 1);

namespace {

constexpr uint8_t pool_block_free = 0;
constexpr uint8_t pool_block_reserved = 1;
constexpr uint8_t pool_block_absent = 255;

bool prepared = false;
alignas(16) char static_buffers[2][sql_vf_block];
char* pool = nullptr;
int32_t pool_block_count = 0;

// Fifos opened for writing; while there is one, SIGPIPE is caught so that a
// write without a reader fails with EPIPE instead of ending the process.
int32_t fifo_count = 0;
struct sigaction saved_sigpipe;

void sql06c_catch_sigpipe(int) {
  // Installed with sigaction, the catcher stays in force; the write that
  // raised the signal then fails with EPIPE and is reported.
}

void install_sigpipe_catcher() {
  struct sigaction action {};
  action.sa_handler = sql06c_catch_sigpipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  while (sigaction(SIGPIPE, &action, &saved_sigpipe) != 0 && errno == EINTR) {
  }
}

void restore_sigpipe() {
  while (sigaction(SIGPIPE, &saved_sigpipe, nullptr) != 0 && errno == EINTR) {
  }
}

void count_fifo_written(sql06_vf_entry* vf) {
  if (vf->fifo_counted) return;
  if (fifo_count == 0) install_sigpipe_catcher();
  ++fifo_count;
  vf->fifo_counted = 1;
}

void uncount_fifo_written(sql06_vf_entry* vf) {
  if (!vf->fifo_counted) return;
  vf->fifo_counted = 0;
  if (--fifo_count == 0) restore_sigpipe();
}

void reset_entry(sql06_vf_entry* vf) {
  std::memset(vf, 0, sizeof *vf);
  vf->fd = -1;
  vf->buf_slot = -1;
  vf->first_pool_block = -1;
  vf->pos = -1;
  vf->base = -1;
  vf->format = sql_vf_any;
  vf->read_format = sql_vf_any;
  vf->state = sql_vf_state_free;
}

bool is_standard_stream(const char* name) {
  return std::strcmp(name, "STDIN") == 0 || std::strcmp(name, "STDOUT") == 0 ||
         std::strcmp(name, "STDERR") == 0;
}

bool is_open_entry(const sql06_vf_entry* vf) {
  return vf->state == sql_vf_state_open || vf->state == sql_vf_state_end ||
         vf->state == sql_vf_state_failed;
}

// Entry search: refuses a name already open, keeps to the maximum of open
// files, takes the first free entry and the first buffer slot without owner.
sql06_vf_entry* vfsearch(const char* name, uint8_t* result, char* errtext) {
  for (auto& vf : real_files) {
    if (is_open_entry(&vf) && std::strcmp(vf.name, name) == 0) {
      sql06_report(result, errtext, 1, FILE_ALREADY_IN_USE);
      return nullptr;
    }
  }
  if (file_cnt.open >= file_cnt.max) {
    sql06_report(result, errtext, 1, NO_MORE_FILES_ALLOWED);
    return nullptr;
  }
  sql06_vf_entry* vf = nullptr;
  for (auto& e : real_files) {
    if (e.state == sql_vf_state_free) {
      vf = &e;
      break;
    }
  }
  if (vf == nullptr) {
    sql06_report(result, errtext, 1, NO_FREE_FILE_DESCRIPTOR);
    return nullptr;
  }
  int16_t slot = -1;
  for (int16_t i = 0; i < sql_vf_max_files; ++i) {
    if (buftable[i].owner == nullptr) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    sql06_report(result, errtext, 1, NO_FREE_FILE_DESCRIPTOR);
    return nullptr;
  }
  if (buftable[slot].buffer == nullptr) {
    buftable[slot].buffer = static_cast<char*>(sql_checked_malloc(sql_vf_block));
    if (buftable[slot].buffer == nullptr) {
      sql06_report(result, errtext, 1, BUF_NOT_ALLOC);
      return nullptr;
    }
  }
  reset_entry(vf);
  vf->state = sql_vf_state_open;  // taken; the open fills in the rest
  vf->buf_slot = slot;
  vf->buffer = buftable[slot].buffer;
  vf->buf_capacity = sql_vf_block;
  vf->buf_size = sql_vf_block;
  buftable[slot].owner = vf;
  ++file_cnt.open;
  return vf;
}

// Reserves `count` consecutive free pool blocks, the lowest such run first.
bool sql06_open_buffer_pool_control(sql06_vf_entry* vf, int16_t count) {
  if (count < 1 || count > pool_block_count) return false;
  for (int first = 0; first + count <= pool_block_count; ++first) {
    bool run = true;
    for (int i = first; i < first + count; ++i) {
      if (free_table[i].state != pool_block_free) {
        run = false;
        first = i;  // the next run starts behind this block
        break;
      }
    }
    if (!run) continue;
    for (int i = first; i < first + count; ++i) free_table[i].state = pool_block_reserved;
    vf->first_pool_block = first;
    vf->pool_blocks = count;
    vf->pool_bytes = count * sql_vf_block;
    vf->pool_address = free_table[first].address;
    return true;
  }
  return false;
}

void give_back_pool_blocks(sql06_vf_entry* vf) {
  if (vf->pool_blocks > 0 && vf->first_pool_block >= 0 &&
      vf->first_pool_block + vf->pool_blocks <= pool_block_count) {
    for (int i = vf->first_pool_block; i < vf->first_pool_block + vf->pool_blocks; ++i) {
      free_table[i].state = pool_block_free;
    }
  }
  vf->first_pool_block = -1;
  vf->pool_blocks = 0;
  vf->pool_bytes = 0;
  vf->pool_address = nullptr;
}

// Frees an entry and its buffer slot (the slot keeps its buffer).
void release_entry(sql06_vf_entry* vf) {
  if (vf->buf_slot >= 0 && vf->buf_slot < sql_vf_max_files) buftable[vf->buf_slot].owner = nullptr;
  reset_entry(vf);
  if (file_cnt.open > 0) --file_cnt.open;
}

// The maximum of open files: 8, or 17 minus the largest block count asked
// for by an open file that asked for more than 9 pool blocks. Taken from the
// open entries themselves, so that it neither stays low after such a file
// is closed nor rises while another one is still open. An unprepared layer
// keeps its maximum of 0, so that nothing can be opened.
void reset_max_files() {
  if (!prepared) return;
  int32_t max = sql_vf_max_files;
  for (const auto& e : real_files) {
    if (is_open_entry(&e) && e.max_files_blocks > 9) max = std::min(max, 17 - e.max_files_blocks);
  }
  file_cnt.max = max;
}

// Undoes a failed open: no trace of it stays in the tables.
void discard_open(sql06_vf_entry* vf) {
  if (vf->fd >= 0 && !is_standard_stream(vf->name)) close(vf->fd);
  uncount_fifo_written(vf);
  give_back_pool_blocks(vf);
  release_entry(vf);
  reset_max_files();
}

// Taking the status: kind and, for regular files, the size.
void vfstatus(sql06_vf_entry* vf, uint8_t* result, char* errtext) {
  struct stat st {};
  int rc = vf->fd >= 0 ? fstat(vf->fd, &st) : stat(vf->name, &st);
  if (rc != 0) {
    sql06_report(result, errtext, 1, STAT_ERRTEXT);
    return;
  }
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    vf->kind = sql_vf_kind_device;
  } else if (S_ISFIFO(st.st_mode)) {
    vf->kind = sql_vf_kind_fifo;
  } else if (S_ISREG(st.st_mode)) {
    vf->kind = sql_vf_kind_regular;
    vf->file_size = st.st_size;
  } else {
    vf->kind = sql_vf_kind_other;
    sql06_report(result, errtext, 1, UNKNOWN_MODE_ERRTEXT);
  }
}

int open_retrying(const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Files the layer creates are never writable by others, whatever the umask.
constexpr mode_t created_mode = 0644;

// A file opened for writing is never reached through a symbolic link: its
// name may lie in a directory that others can write, such as /tmp.
int writing(int flags) { return (flags & O_ACCMODE) == O_RDONLY ? flags : flags | O_NOFOLLOW; }

// True, with the refusal reported, when the name is a symbolic link.
bool link_refused(const sql06_vf_entry* vf, uint8_t* result, char* errtext) {
  struct stat st {};
  if (lstat(vf->name, &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  sql06_report(result, errtext, 1, SYMLINK_ERRTEXT);
  return true;
}

// Opens the entry's file (creating it with 0644 where `flags` ask for it);
// a failure reports `failure_text`, or the refusal of a symbolic link that
// took the name's place meanwhile.
bool open_entry_file(sql06_vf_entry* vf, int flags, const char* failure_text, uint8_t* result,
                     char* errtext) {
  vf->fd = open_retrying(vf->name, writing(flags), created_mode);
  if (vf->fd >= 0) return true;
  sql06_report(result, errtext, 1, errno == ELOOP ? SYMLINK_ERRTEXT : failure_text);
  return false;
}

void open_for_reading(sql06_vf_entry* vf, uint8_t format, uint8_t* result, char* errtext) {
  if (!open_entry_file(vf, O_RDONLY, OPEN_ERRTEXT, result, errtext)) return;
  vfstatus(vf, result, errtext);
  if (*result != 0) return;
  vf->state = sql_vf_state_open;
  vf_get_desc(vf, format, result, errtext);
}

// A record length the header block cannot hold is refused before the file
// is created or replaced.
bool header_refused(const sql06_vf_entry* vf, uint8_t* result, char* errtext) {
  if (sql06_header_length_ok(vf->format, vf->reclen)) return false;
  sql06_report(result, errtext, 1, ILL_FILE_SPEC_ERRTEXT);
  return true;
}

void open_for_writing(sql06_vf_entry* vf, uint8_t* result, char* errtext) {
  // An existing file is left as it is by every refusal below.
  if (link_refused(vf, result, errtext)) return;
  struct stat st {};
  if (stat(vf->name, &st) != 0 && header_refused(vf, result, errtext)) return;
  if (!open_entry_file(vf, O_WRONLY | O_CREAT, OPEN_ERRTEXT, result, errtext)) return;
  vfstatus(vf, result, errtext);
  if (*result != 0) return;
  if (vf->kind == sql_vf_kind_fifo) count_fifo_written(vf);
  if (vf->kind == sql_vf_kind_regular && vf->file_size > 0) {
    sql06_report(result, errtext, 1, FILE_EXIST);
    return;  // the failed open closes the descriptor
  }
  // A device is written from its start; one that cannot be positioned at
  // all (a terminal) is written where it stands.
  if (vf->kind == sql_vf_kind_device && lseek(vf->fd, 0, SEEK_SET) < 0 && errno != ESPIPE) {
    sql06_report(result, errtext, 1, SEEK_ERRTEXT);
    return;
  }
  vf->state = sql_vf_state_open;
  vf_put_desc(vf, result, errtext);
}

void open_for_append(sql06_vf_entry* vf, uint8_t format, int32_t reclen, uint8_t* result,
                     char* errtext) {
  if (link_refused(vf, result, errtext)) return;
  vf->fd = open_retrying(vf->name, writing(O_RDWR));
  if (vf->fd < 0 && errno == ELOOP) {
    sql06_report(result, errtext, 1, SYMLINK_ERRTEXT);
    return;
  }
  if (vf->fd < 0 && errno != ENOENT) {
    // A directory cannot be opened for writing at all; it is refused as the
    // other files that are not regular are.
    struct stat st {};
    bool irregular = stat(vf->name, &st) == 0 && !S_ISREG(st.st_mode);
    sql06_report(result, errtext, 1, irregular ? ILL_APPEND_DEVICE : OPEN_ERRTEXT);
    return;
  }
  bool created = vf->fd < 0;
  if (created) {
    if (header_refused(vf, result, errtext)) return;
    if (!open_entry_file(vf, O_RDWR | O_CREAT, CREATE_ERRTEXT, result, errtext)) return;
  }
  vfstatus(vf, result, errtext);
  if (*result != 0) return;
  if (vf->kind != sql_vf_kind_regular) {
    sql06_report(result, errtext, 1, ILL_APPEND_DEVICE);
    return;
  }
  vf->state = sql_vf_state_open;
  if (created) {
    vf_put_desc(vf, result, errtext);
    return;
  }
  vf_get_desc(vf, format, result, errtext);
  if (*result == 2 && format == sql_vf_text) {
    // An empty file is an empty text file, written from its start.
    sql06_report(result, errtext, 0, "");
    vf->state = sql_vf_state_open;
    vf->format = sql_vf_text;
    vf->read_format = sql_vf_text;
    vf->reclen = 0;
    vf->input_ended = 0;
    vf->pos = -1;
    vf->base = -1;
    vf->end = vf->buf_size;
    if (lseek(vf->fd, 0, SEEK_SET) < 0) sql06_report(result, errtext, 1, SEEK_ERRTEXT);
    return;
  }
  if (*result != 0) return;
  if ((vf->format == format && vf->reclen == reclen) || format != sql_vf_binary) {
    e06_posbuffer(vf, 0, true, result, errtext);
    return;
  }
  sql06_report(result, errtext, 3, ILL_FILE_DESC_ERRTEXT);
}

void open_for_overwrite(sql06_vf_entry* vf, uint8_t* result, char* errtext) {
  if (header_refused(vf, result, errtext)) return;
  if (link_refused(vf, result, errtext)) return;
  struct stat st {};
  if (stat(vf->name, &st) != 0) {
    if (!open_entry_file(vf, O_RDWR | O_CREAT, CREATE_ERRTEXT, result, errtext)) return;
  } else if (S_ISFIFO(st.st_mode)) {
    if (!open_entry_file(vf, O_RDWR, OPEN_ERRTEXT, result, errtext)) return;
    vf->kind = sql_vf_kind_fifo;
    count_fifo_written(vf);
  } else if (S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    // A regular file is removed and made anew, a device truncated.
    if (S_ISREG(st.st_mode) && unlink(vf->name) != 0) {
      sql06_report(result, errtext, 1, UNLINK_ERRTEXT);
      return;
    }
    if (!open_entry_file(vf, O_RDWR | O_CREAT | O_TRUNC, CREATE_ERRTEXT, result, errtext)) return;
  } else {
    sql06_report(result, errtext, 1, UNKNOWN_MODE_ERRTEXT);
    return;
  }
  vfstatus(vf, result, errtext);
  if (*result != 0) return;
  vf->state = sql_vf_state_open;
  vf_put_desc(vf, result, errtext);
}

// Close of an open entry; sqlfclose and the finish share it.
void close_entry(sql06_vf_entry* vf, uint8_t erase, int16_t pool_blocks, char* pool_address,
                 uint8_t* result, char* errtext) {
  if (pool != nullptr && vf->pool_blocks > 0 && pool_blocks == vf->pool_blocks &&
      pool_address == vf->pool_address) {
    give_back_pool_blocks(vf);
  }
  bool writing = vf->direction == sql_vf_write || vf->direction == sql_vf_append ||
                 vf->direction == sql_vf_overwrite;
  if (writing && vf->state != sql_vf_state_failed && vf->pos >= 0) {
    e06_pbuf_and_fill_up(vf, result, errtext);
  }
  if (is_standard_stream(vf->name)) {
    // A standard stream is neither removed nor closed.
  } else if (vf->fd >= 0) {
    if (erase != 0 && unlink(vf->name) != 0) {
      sql06_report(result, errtext, 1, UNLINK_ERRTEXT);
      vf->state = sql_vf_state_failed;
    }
    if (close(vf->fd) != 0 && errno != EINTR) {
      sql06_report(result, errtext, 1, CLOSE_ERRTEXT);
      vf->state = sql_vf_state_failed;
    }
    vf->fd = -1;
  } else {
    sql06_report(result, errtext, 1, ILL_FILE_DESC_ERRTEXT);
  }
  if (vf->kind == sql_vf_kind_fifo) uncount_fifo_written(vf);
  release_entry(vf);
  reset_max_files();
}

}  // namespace

// ---- Shared helpers ----------------------------------------------------------

void sql06_report(uint8_t* result, char* errtext, uint8_t code, const char* text) {
  *result = code;
  sql_set_errtext(errtext, text);
}

sql06_vf_entry* sql06_entry_of(const int32_t* fileno) {
  if (fileno == nullptr || *fileno < 1 || *fileno > sql_vf_max_files) return nullptr;
  sql06_vf_entry* vf = &real_files[*fileno - 1];
  return is_open_entry(vf) ? vf : nullptr;
}

uint8_t sql06_blocked_file(const char* name, uint8_t format, int32_t reclen) {
  if ((format == sql_vf_text || format == sql_vf_any || format == sql_vf_unformatted) &&
      reclen == 0) {
    for (const char* mark : {".prt", ".PRT", ".prot", ".pct", ".pcl"}) {
      if (sql48_strloc(name, mark) != nullptr) return 0;
    }
  }
  return 1;
}

int sql06_fcntl(sql06_vf_entry* vf, int32_t length) {
  if (length <= 0 || length % sql_vf_block != 0) return 0;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however far the file grows
  return fcntl(vf->fd, F_SETLK, &lock) == -1 ? 1 : 0;
}

// ---- Operations ----------------------------------------------------------------

void sqlfinit(int16_t pool_blocks, int32_t* pool_indicator, uint8_t* ok) {
  if (prepared) {
    *ok = 0;
    return;
  }
  *ok = 1;
  fifo_count = 0;
  for (auto& vf : real_files) reset_entry(&vf);
  for (auto& slot : buftable) slot = {nullptr, nullptr};
  buftable[0].buffer = static_buffers[0];
  buftable[1].buffer = static_buffers[1];
  for (auto& block : free_table) block = {pool_block_absent, nullptr};
  pool_block_count = 0;

  if (pool_blocks == 0) {
    *pool_indicator = 0;
  } else if (pool_blocks >= 1 && pool_blocks <= sql_vf_max_pool_blocks) {
    pool = static_cast<char*>(sql_checked_malloc(uint64_t(pool_blocks) * sql_vf_block));
    if (pool == nullptr) {
      *ok = 0;
      *pool_indicator = -1;
      return;
    }
    *pool_indicator = 2;
  } else {
    *ok = 0;
    return;
  }
  pool_block_count = pool_blocks;
  for (int i = 0; i < pool_blocks; ++i) free_table[i] = {pool_block_free, pool + i * sql_vf_block};
  file_cnt = {0, sql_vf_max_files};
  sql01_register_file_finish(sqlffinish);
  prepared = true;
}

void sqlffinish() {
  if (!prepared) return;
  for (auto& vf : real_files) {
    if (!is_open_entry(&vf)) continue;
    uint8_t result = 0;
    char errtext[sql_errtext_width];
    close_entry(&vf, 0, vf.pool_blocks, vf.pool_address, &result, errtext);
  }
  std::free(pool);
  pool = nullptr;
  pool_block_count = 0;
  for (int i = 2; i < sql_vf_max_files; ++i) std::free(buftable[i].buffer);
  for (auto& slot : buftable) slot = {nullptr, nullptr};
  for (auto& block : free_table) block = {pool_block_absent, nullptr};
  for (auto& vf : real_files) std::memset(&vf, 0, sizeof vf);
  file_cnt = {0, 0};
  prepared = false;
}

void sqlfopen(const char* hostfile, uint8_t direction, uint8_t resource, int32_t* fileno,
              uint8_t* format, int32_t* reclen, const int32_t* /*pool_indicator*/,
              int16_t pool_blocks, char** pool_address, uint8_t* result, char* errtext) {
  sql06_report(result, errtext, 0, "");
  *fileno = -1;
  if (pool_address != nullptr) *pool_address = nullptr;

  char name[sql_hostfile_width + 1];
  sql47_ptoc(name, hostfile, sql_hostfile_width);
  if (name[0] == '\0') {
    sql06_report(result, errtext, 1, ILL_HOST_FILE_NAME);
    return;
  }
  bool writing = direction == sql_vf_write || direction == sql_vf_append ||
                 direction == sql_vf_overwrite;
  if (*format == sql_vf_any && writing) {
    sql06_report(result, errtext, 1, ILL_WRITE_FORMAT_COMB);
    return;
  }
  if (*format > sql_vf_unformatted && writing) {
    sql06_report(result, errtext, 1, ILL_FILE_SPEC_ERRTEXT);
    return;
  }
  if (std::strchr(name, '$') != nullptr) {
    char expanded[sql_hostfile_width + 1];
    uint8_t error = 0;
    sql48_change_log(name, expanded, &error);
    std::memcpy(name, expanded, sizeof name);
    if (error != 0 || name[0] == '\0') {
      sql06_report(result, errtext, 1, ILL_HOST_FILE_NAME);
      return;
    }
  }
  if (std::strcmp(name, "STDIN.cmd") == 0) std::strcpy(name, "STDIN");

  bool lowers_max = resource == 1 && pool_blocks > 9;
  if (lowers_max && 17 - pool_blocks < file_cnt.max) file_cnt.max = 17 - pool_blocks;

  sql06_vf_entry* vf = vfsearch(name, result, errtext);
  if (vf == nullptr) {
    reset_max_files();
    return;
  }
  std::memcpy(vf->name, name, sizeof vf->name);
  if (lowers_max) vf->max_files_blocks = pool_blocks;

  if (resource == 1 && pool != nullptr && pool_blocks > 0) {
    if (!sql06_open_buffer_pool_control(vf, pool_blocks)) {
      sql06_report(result, errtext, 1, NO_MORE_SPACE_IN_BUF_POOL);
      discard_open(vf);
      return;
    }
    if (pool_address != nullptr) *pool_address = vf->pool_address;
  }

  vf->read_len = sql_vf_block;
  if (vf->pool_blocks > 1 && *format == sql_vf_binary && direction == sql_vf_read) {
    vf->buffer = vf->pool_address;
    vf->buf_capacity = vf->pool_bytes;
    vf->read_len = vf->pool_bytes;
  }
  vf->resource = resource;
  vf->direction = direction == sql_vf_read_no_end_mark ? sql_vf_read : direction;
  vf->no_end_mark = direction == sql_vf_read_no_end_mark ? 1 : 0;
  vf->blocked = sql06_blocked_file(name, *format, *reclen);
  vf->end = writing ? vf->buf_size : 0;
  vf->next_read_len = vf->read_len;
  vf->kind = sql_vf_kind_other;
  vf->state = sql_vf_state_free;  // until the file is open
  bool reading = direction == sql_vf_read || direction == sql_vf_read_no_end_mark;

  if (!reading && !writing) {
    // Also for the standard streams: an open in no known direction would
    // otherwise succeed and drop every record.
    sql06_report(result, errtext, 1, ILL_DIREC_ERRTEXT);
  } else if (std::strcmp(name, "STDIN") == 0) {
    if (!reading) {
      sql06_report(result, errtext, 1, STDIO_IN_ERRTEXT);
    } else {
      vf->fd = 0;
      vf->state = sql_vf_state_open;
      vf_get_desc(vf, *format, result, errtext);
      if (*result == 0) {
        if (*format != sql_vf_stream) *format = vf->format;
        *reclen = vf->reclen;
      }
    }
  } else if (std::strcmp(name, "STDOUT") == 0 || std::strcmp(name, "STDERR") == 0) {
    if (reading) {
      sql06_report(result, errtext, 1, STDIO_OUT_ERRTEXT);
    } else {
      vf->fd = name[3] == 'O' ? 1 : 2;
      vf->format = *format;
      vf->read_format = *format;
      vf->reclen = *reclen;
      vf->file_size = 0;
      vf->state = sql_vf_state_open;
      vf_put_desc(vf, result, errtext);
    }
  } else if (reading) {
    open_for_reading(vf, *format, result, errtext);
  } else {
    vf->format = *format;
    vf->read_format = *format;
    vf->reclen = *format == sql_vf_text ? 0 : *reclen;
    if (direction == sql_vf_write) {
      open_for_writing(vf, result, errtext);
    } else if (direction == sql_vf_append) {
      open_for_append(vf, *format, *reclen, result, errtext);
    } else {
      open_for_overwrite(vf, result, errtext);
    }
  }

  if (*result != 0) {
    discard_open(vf);
    // The blocks are free again: the caller must not take them for its own.
    if (pool_address != nullptr) *pool_address = nullptr;
    return;
  }
  *fileno = int32_t(vf - real_files) + 1;
}

void sqlfseek(const int32_t* fileno, int32_t record_number, uint8_t* result, char* errtext) {
  sql06_report(result, errtext, 0, "");
  sql06_vf_entry* vf = sql06_entry_of(fileno);
  if (vf == nullptr) {
    sql06_report(result, errtext, 1, BAD_FILENO_ERRTEXT);
    return;
  }
  vf->input_ended = 0;
  if (is_standard_stream(vf->name) || vf->kind == sql_vf_kind_fifo ||
      vf->direction != sql_vf_read) {
    sql06_report(result, errtext, 3, NOSEEK_ERRTEXT);
    return;
  }
  if (record_number < 1) {
    sql06_report(result, errtext, 1, ILL_REC_NO_ERRTEXT);
    vf->state = sql_vf_state_failed;
    return;
  }
  if (vf->format == sql_vf_text || vf->reclen == 0) {
    sql06_report(result, errtext, 3, NOSEEK_ERRTEXT);
    return;
  }
  int64_t target;
  int64_t unit;  // bytes of one record
  if (vf->read_format == sql_vf_stream) {
    unit = 1;
    target = int64_t(record_number) + (sql_vf_block - 1);
  } else if (vf->format == sql_vf_unformatted) {
    unit = 1;  // the last piece may be shorter than a block
    target = int64_t(record_number - 1) * sql_vf_block;
  } else {
    unit = vf->reclen;
    target = sql_vf_block + int64_t(record_number - 1) * vf->reclen;
  }
  int64_t limit = vf->kind == sql_vf_kind_regular ? vf->file_size : 2000000000;
  if (target > limit - unit) {
    sql06_report(result, errtext, 2, NOSEEK_EOF_ERRTEXT);
    vf->state = sql_vf_state_end;
    return;
  }
  e06_posbuffer(vf, target, false, result, errtext);
  if (*result != 0) return;
  sql06_clear_read_state(vf);
  if (vf->reclen <= sql_vf_max_text_record) {
    e06_getbuffer(vf, result, errtext);
    if (*result == 2) {
      // Nothing behind the target: the next read reports the end.
      sql06_report(result, errtext, 2, NOSEEK_EOF_ERRTEXT);
    }
  }
}

void sqlfclose(const int32_t* fileno, uint8_t erase, const int32_t* /*pool_indicator*/,
               int16_t pool_blocks, char* pool_address, uint8_t* result, char* errtext) {
  sql06_vf_entry* vf = sql06_entry_of(fileno);
  if (vf == nullptr) {
    sql06_report(result, errtext, 1, BAD_FILENO_ERRTEXT);
    return;
  }
  sql06_report(result, errtext, 0, "");
  close_entry(vf, erase, pool_blocks, pool_address, result, errtext);
}

void sqlfclose_next_tape(const int32_t* fileno, uint8_t erase, const int32_t* pool_indicator,
                         int16_t pool_blocks, char* pool_address, uint8_t* result,
                         uint8_t* next_tape, char* errtext) {
  sqlfclose(fileno, erase, pool_indicator, pool_blocks, pool_address, result, errtext);
  *next_tape = 1;
}

void sqlferase(const char* hostfile, uint8_t* result, char* errtext) {
  sql06_report(result, errtext, 0, "");
  char name[sql_hostfile_width + 1];
  sql47_ptoc(name, hostfile, sql_hostfile_width);
  if (std::strchr(name, '$') != nullptr) {
    char expanded[sql_hostfile_width + 1];
    uint8_t error = 0;
    sql48_change_log(name, expanded, &error);
    if (error != 0) {
      sql06_report(result, errtext, 1, FN_EXPAND_ERRTEXT);
      return;
    }
    std::memcpy(name, expanded, sizeof name);
  }
  struct stat st {};
  if (stat(name, &st) != 0) {
    sql06_report(result, errtext, 1, STAT_ERRTEXT);
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    sql06_report(result, errtext, 1, NO_REG_FILE);
    return;
  }
  if (unlink(name) != 0) sql06_report(result, errtext, 1, UNLINK_ERRTEXT);
}
