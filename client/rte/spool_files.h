// The spool tree of the installation: the fixed directories below the spool
// root (IPC files, configuration, diagnostic lists), the names of the files
// in them, and the IPC keys that the client derives from those files' inode
// numbers to find a kernel's objects.
//
// The spool root is "/usr/spool/sql/" unless the environment variable
// DBSPOOL names another directory (a "/" is added when it lacks one). Every
// path is built in a buffer of sql41_path_size bytes; a root too long for it
// is refused with a diagnostic line (functions then give -1 and an empty
// buffer), never cut.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Size of every path buffer of the spool tree. The fixed root (15
// characters) leaves room for 52 characters of directory and file name in
// 68 bytes; a relocated root may take up to sql41_max_root characters.
constexpr size_t sql41_path_size = 256;
constexpr size_t sql41_name_room = 68 - 15;  // directory + name behind the root, with the zero byte
constexpr size_t sql41_max_root = sql41_path_size - sql41_name_room;
static_assert(sql41_max_root >= 200);

// Key bits of a server or list key.
constexpr uint32_t sql41_key_bits = 0x44000000u;

// Directory paths (each ends with "/"). 0, or -1 when the root is too long
// (then `path` is empty). `path` holds sql41_path_size bytes.
int sql41_get_spool_dir(char* path);
int sql41_get_ipc_dir(char* path);
int sql41_get_param_dir(char* path);
int sql41_get_diag_dir(char* path);

// File paths; 0, or -1 when the path does not fit (then `path` is empty).
// Id file: <ipc>/<type>:<dbname>/-<letter><id>
int sql41_get_idfile_name(char* path, const char* type, const char* dbname, char letter,
                          int id);
// Fifo: <ipc>/db:<dbname>/UKP<n1>-NET<n2>.
int sql41_get_fifo_name(char* path, const char* dbname, long n1, long n2);
// Parameter file: <config>/<name>
int sql41_get_paramfile_name(char* path, const char* name);
// Server file: <ipc>/db:<dbname>;  list file: <diag>/<dbname>
int sql41_get_server_file_name(char* path, const char* dbname);
int sql41_get_csl_file_name(char* path, const char* dbname);

// The key of a file's inode: the low 32 bits of the inode number with the
// bits 0x44000000 set.
key_t sql41_inode_key(ino_t inode);

// Server key (the kernel queue's) and list key (the comseg list's) of a
// database, or -1 when the file's status cannot be read (message -11109
// "database '%s' is not running \n" when it does not exist).
key_t sql41_get_server_key(const char* dbname);
key_t sql41_get_csl_key(const char* dbname);

// Id files: empty files that record one IPC object of the client.
// Create (mode 0664 as the file-creation mask allows, never through a
// symbolic link) or delete: 0, or -1.
int sql41_create_idfile(const char* type, const char* dbname, char letter, int id);
int sql41_remove_idfile(const char* type, const char* dbname, char letter, int id);
// Opens it with "r+", or nullptr (message on failure).
FILE* sql41_fopen_idfile(const char* type, const char* dbname, char letter, int id);

// Named pipe in the database's IPC directory: make it (mode 0600, owned by
// the real user and group) or delete it; 0 or -1.
int sql41_create_fifo(const char* dbname, long n1, long n2);
int sql41_remove_fifo(const char* dbname, long n1, long n2);
