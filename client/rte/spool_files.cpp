// The spool tree of the installation: its directories, the names of the
// files in it and the IPC keys made from their inode numbers. The root is
// "/usr/spool/sql/" unless DBSPOOL relocates it (tests, demo installations).
#include "client/rte/spool_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "client/rte/diagnostics.h"

namespace {

constexpr char kDefaultRoot[] = "/usr/spool/sql/";
static_assert(sizeof kDefaultRoot - 1 == 15);
static_assert(sizeof kDefaultRoot - 1 + sql41_name_room == 68);

// Formats into a path buffer; on overflow the buffer is emptied and -1
// returned, so that a cut path is never used.
__attribute__((format(printf, 2, 3))) int format_path(char* path, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsnprintf(path, sql41_path_size, format, args);
  va_end(args);
  if (n < 0 || static_cast<size_t>(n) >= sql41_path_size) {
    path[0] = '\0';
    return -1;
  }
  return 0;
}

// The spool root with its trailing "/", or -1 (and an empty path) when the
// relocated root leaves no room for the names below it.
int spool_root(char* path) {
  const char* root = getenv("DBSPOOL");
  if (root == nullptr || root[0] == '\0') {
    return format_path(path, "%s", kDefaultRoot);
  }
  size_t len = strlen(root);
  bool slash = root[len - 1] == '/';
  if (len + (slash ? 0 : 1) > sql41_max_root) {
    sqlrtemsg8(-11987, "spool root DBSPOOL too long: %zu characters, at most %zu \n",
               len + (slash ? 0 : 1), sql41_max_root);
    path[0] = '\0';
    return -1;
  }
  return format_path(path, "%s%s", root, slash ? "" : "/");
}

// A path below a directory of the tree: the directory that `dir_of` gives,
// followed by the formatted name; 0, or -1 (and an empty path) when the
// directory is refused or the whole does not fit.
__attribute__((format(printf, 3, 4))) int below(char* path, int (*dir_of)(char*),
                                                const char* format, ...) {
  if (dir_of(path) != 0) {
    path[0] = '\0';
    return -1;
  }
  size_t used = strlen(path);
  va_list args;
  va_start(args, format);
  int n = vsnprintf(path + used, sql41_path_size - used, format, args);
  va_end(args);
  if (n < 0 || used + static_cast<size_t>(n) >= sql41_path_size) {
    path[0] = '\0';
    return -1;
  }
  return 0;
}

// Status of the server or list file of a database; the key, or -1.
// `stat_error` is the caller's line for a status that cannot be read.
key_t file_key(const char* path, const char* dbname, const char* stat_error) {
  struct stat st;
  if (stat(path, &st) != 0) {
    int saved = errno;
    if (saved == ENOENT) {
      sqlrtemsg8(-11109, "database '%s' is not running \n", dbname);
    } else {
      sqlrtemsg8(-11987, "cannot access database '%s' \n", dbname);
      errno = saved;
      sqlrtemsg8(-11987, stat_error, sqlerrs());
    }
    return -1;
  }
  return sql41_inode_key(st.st_ino);
}

}  // namespace

int sql41_get_spool_dir(char* path) { return spool_root(path); }
int sql41_get_ipc_dir(char* path) { return below(path, spool_root, "%s", "ipc/"); }
int sql41_get_param_dir(char* path) { return below(path, spool_root, "%s", "config/"); }
int sql41_get_diag_dir(char* path) { return below(path, spool_root, "%s", "diag/"); }

int sql41_get_idfile_name(char* path, const char* type, const char* dbname, char letter,
                          int id) {
  return below(path, sql41_get_ipc_dir, "%s:%s/-%c%d", type, dbname, letter, id);
}

int sql41_get_fifo_name(char* path, const char* dbname, long n1, long n2) {
  return below(path, sql41_get_ipc_dir, "db:%s/UKP%ld-NET%ld.", dbname, n1, n2);
}

int sql41_get_paramfile_name(char* path, const char* name) {
  return below(path, sql41_get_param_dir, "%s", name);
}

int sql41_get_server_file_name(char* path, const char* dbname) {
  return below(path, sql41_get_ipc_dir, "db:%s", dbname);
}

int sql41_get_csl_file_name(char* path, const char* dbname) {
  return below(path, sql41_get_diag_dir, "%s", dbname);
}

key_t sql41_inode_key(ino_t inode) {
  // Keys are 32 bits wide: only the inode number's low 32 bits take part.
  uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(inode) & 0xFFFFFFFFu);
  return static_cast<key_t>(low | sql41_key_bits);
}

key_t sql41_get_server_key(const char* dbname) {
  char path[sql41_path_size];
  if (sql41_get_server_file_name(path, dbname) != 0) {
    sqlrtemsg8(-11987, "cannot access database '%s' \n", dbname);
    return -1;
  }
  return file_key(path, dbname, "sql41_get_server_key: stat error, %s\n");
}

key_t sql41_get_csl_key(const char* dbname) {
  char path[sql41_path_size];
  if (sql41_get_csl_file_name(path, dbname) != 0) {
    sqlrtemsg8(-11987, "cannot access database '%s' \n", dbname);
    return -1;
  }
  return file_key(path, dbname, "sql41_get_csl_key: stat error, %s\n");
}

int sql41_create_idfile(const char* type, const char* dbname, char letter, int id) {
  char path[sql41_path_size];
  if (sql41_get_idfile_name(path, type, dbname, letter, id) != 0) {
    errno = ENAMETOOLONG;
    sqlrtemsg8(-11987, "sql41_create_idfile: file open error, %s\n", sqlerrs());
    return -1;
  }
  int fd = open(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0664);
  if (fd < 0) {
    sqlrtemsg8(-11987, "sql41_create_idfile: file open error, %s\n", sqlerrs());
    return -1;
  }
  close(fd);
  return 0;
}

int sql41_remove_idfile(const char* type, const char* dbname, char letter, int id) {
  char path[sql41_path_size];
  if (sql41_get_idfile_name(path, type, dbname, letter, id) != 0) return -1;
  return unlink(path) == 0 ? 0 : -1;
}

FILE* sql41_fopen_idfile(const char* type, const char* dbname, char letter, int id) {
  char path[sql41_path_size];
  FILE* file = nullptr;
  if (sql41_get_idfile_name(path, type, dbname, letter, id) != 0) {
    errno = ENAMETOOLONG;
  } else {
    file = fopen(path, "r+");
  }
  if (file == nullptr) {
    sqlrtemsg8(-11987, "sql41_fopen_idfile: file open error, %s\n", sqlerrs());
  }
  return file;
}

int sql41_create_fifo(const char* dbname, long n1, long n2) {
  char path[sql41_path_size];
  if (sql41_get_fifo_name(path, dbname, n1, n2) != 0) {
    errno = ENAMETOOLONG;
    sqlrtemsg8(-11987, "sql41_create_fifo: mknod error, %s\n", sqlerrs());
    return -1;
  }
  if (mknod(path, S_IFIFO | 0600, 0) != 0) {
    sqlrtemsg8(-11987, "sql41_create_fifo: mknod error, %s\n", sqlerrs());
    return -1;
  }
  // lchown: a name replaced by a symbolic link meanwhile is not followed.
  if (lchown(path, getuid(), getgid()) != 0) {
    sqlrtemsg8(-11987, "sql41_create_fifo: chown error, %s\n", sqlerrs());
    unlink(path);
    return -1;
  }
  return 0;
}

int sql41_remove_fifo(const char* dbname, long n1, long n2) {
  char path[sql41_path_size];
  if (sql41_get_fifo_name(path, dbname, n1, n2) != 0) return -1;
  return unlink(path) == 0 ? 0 : -1;
}
