// The tables behind the virtual files (entries, buffer slots, pool) and the
// internal calls that the open and close side (virtual_files.cpp) and the
// record side (record_formats.cpp) share. Callers outside the runtime
// environment use virtual_files.h.
//
// Layout of a binary file (formats 1 and 2): the first 4096 bytes are the
// header block, records begin at byte 4096.
//
//   bytes 0-1     0x00 0x00 (a file whose first two bytes are not both zero
//                 is a text file)
//   bytes 2-3     bits 15..8 and 7..0 of the record length
//   bytes 4-5     bits 31..24 and 23..16 of the record length
//                 (format 2: bytes 2-5 are 0xFF; a reader takes bytes 2 and
//                 3 both 0xFF as format 2)
//   bytes 6-7     0x00
//   bytes 8-139   label, written as zeros and not read back
//   bytes 140-4095 0x00
//
// Record length 100 is stored as 00 64 00 00, 65536 as 00 00 00 01; 0 means
// variable records. A variable record is a 2-byte length n (1..4094, high
// byte first) followed by n bytes; every record starts at an even offset (a
// zero byte follows a record that would leave the next offset odd), and a
// record with its length never crosses a 4096-byte block boundary: the rest
// of the block is filled with zero bytes and the record starts at the next
// block.
#pragma once

#include <cstdint>

// Header block offsets.
constexpr int sql_vf_header_reclen_low = 2;   // bits 15..8, 7..0
constexpr int sql_vf_header_reclen_high = 4;  // bits 31..24, 23..16
constexpr int sql_vf_header_label = 8;
constexpr int sql_vf_header_label_size = 132;
static_assert(sql_vf_header_label + sql_vf_header_label_size == 140);

// Entry states.
constexpr uint8_t sql_vf_state_free = 1;
constexpr uint8_t sql_vf_state_open = 2;
constexpr uint8_t sql_vf_state_end = 3;
constexpr uint8_t sql_vf_state_failed = 4;

// Kinds of file.
constexpr int32_t sql_vf_kind_device = 0;
constexpr int32_t sql_vf_kind_regular = 1;
constexpr int32_t sql_vf_kind_fifo = 2;
constexpr int32_t sql_vf_kind_other = -1;

// One virtual file. Offsets are kept in 64 bits so that files beyond 2 GB
// cannot wrap them; the other fields have the widths of the file layout.
struct sql06_vf_entry {
  char name[64 + 1];         // expanded host file name; empty when free
  int32_t fd;                // descriptor; -1 none; 0..2 the standard streams
  uint8_t resource;          // 1 when the caller asked for pool blocks
  int16_t buf_slot;          // index into the buffer slots; -1 none
  char* buffer;              // buffer in use (slot buffer or pool blocks)
  int32_t buf_capacity;      // bytes `buffer` holds
  int32_t buf_size;          // 4096: the size of every buffer transfer but the first
  char* pool_address;        // first reserved pool block; nullptr none
  int32_t first_pool_block;  // index of that block in the block table; -1 none
  int32_t pool_bytes;        // reserved blocks x 4096
  int16_t pool_blocks;       // reserved blocks
  int16_t max_files_blocks;  // block count above 9 that lowered the maximum of open files; 0 none
  int32_t reclen;            // 0 text/variable, -1 format 2, 8..65536 fixed, 4096 format 4
  int32_t read_len;          // size of the first read (the header block)
  int32_t pos;               // buffer index of the last byte taken or filled; -1 none
  int32_t end;               // reading: valid bytes (-1 after the end); writing: fill limit
  int64_t base;              // file offset of the buffer's first byte, minus one
  int64_t file_size;         // size at open, raised to the written extent
  int32_t next_read_len;     // bytes the next buffer read asks for
  int32_t kind;              // 0 device, 1 regular, 2 fifo, -1 other / standard stream
  uint8_t format;            // record format in force
  uint8_t read_format;       // selects the reader; 3 until a header was read
  uint8_t blocked;           // 1: text lines are collected; 0: each line written at once
  uint8_t state;             // free, open, at end, failed
  uint8_t direction;         // 0 read, 1 write, 2 append, 3 overwrite
  uint8_t no_end_mark;       // 1 for direction 4
  uint8_t input_ended;       // a read met the end of the file
  uint8_t end_mark_seen;     // the text reader has delivered the file's last line
  uint8_t fifo_counted;      // counted among the fifos written to (SIGPIPE handling)
  // Delivery of records longer than the caller's buffer.
  uint8_t line_open;         // part of a text line was delivered, its rest follows
  int32_t record_rest;       // bytes of the current binary record still to deliver
  uint8_t stash[8];          // first bytes of a record taken to test for the end mark
  int32_t stash_len;         // bytes in stash
  int32_t stash_pos;         // next byte of stash to deliver
};

// The process-wide tables.
struct sql06_buffer_slot {
  sql06_vf_entry* owner;  // nullptr: free
  char* buffer;           // nullptr until first use (slots 2..7)
};
struct sql06_pool_block {
  uint8_t state;  // 0 free, 1 reserved, 255 absent
  char* address;
};
struct sql06_file_count {
  int32_t open;
  int32_t max;
};

extern sql06_vf_entry real_files[8];
extern sql06_buffer_slot buftable[8];
extern sql06_pool_block free_table[16];
extern sql06_file_count file_cnt;

// Error texts of the layer.
inline constexpr const char BAD_FILENO_ERRTEXT[] = "Invalid file number";
inline constexpr const char ILL_HOST_FILE_NAME[] = "Illegal host file name";
inline constexpr const char ILL_WRITE_FORMAT_COMB[] = "Illegal write/format combination";
inline constexpr const char FILE_ALREADY_IN_USE[] = "This file is already in use";
inline constexpr const char NO_MORE_FILES_ALLOWED[] = "No more file descriptor allowed";
inline constexpr const char NO_FREE_FILE_DESCRIPTOR[] = "No free file descriptor found";
inline constexpr const char BUF_NOT_ALLOC[] = "No memory for buffer";
inline constexpr const char NO_MORE_SPACE_IN_BUF_POOL[] = "No more space within buf pool";
inline constexpr const char STDIO_IN_ERRTEXT[] = "Illegal combination: write/app and stdin";
inline constexpr const char STDIO_OUT_ERRTEXT[] = "Illegal combination: read and stdout/err";
inline constexpr const char OPEN_ERRTEXT[] = "Open ERROR";
inline constexpr const char CREATE_ERRTEXT[] = "Create ERROR";
inline constexpr const char FILE_EXIST[] = "File already exists";
inline constexpr const char ILL_APPEND_DEVICE[] = "Illegal device for direction append";
inline constexpr const char ILL_DIREC_ERRTEXT[] = "Illegal direction";
inline constexpr const char NULL_BYTE_FILE_ERRTEXT[] = "File not found ( 0 bytes )";
inline constexpr const char ILL_FILE_SPEC_ERRTEXT[] = "Illegal file specification";
inline constexpr const char ILL_FILE_DESC_ERRTEXT[] = "Illegal UNIX-file description";
inline constexpr const char UNLINK_ERRTEXT[] = "Unlink ERROR";
inline constexpr const char CLOSE_ERRTEXT[] = "Close ERROR ";
inline constexpr const char SEEK_ERRTEXT[] = "Seeking ERROR";
inline constexpr const char READ_PERM_DEN_ERRTEXT[] = "Reading ERROR";
inline constexpr const char WRITE_PERM_DEN_ERRTEXT[] = "Writing ERROR";
inline constexpr const char MAX_REC_ERRTEXT[] = "Record too big   ( > max record length )";
inline constexpr const char MIN_REC_ERRTEXT[] = "Record too small ( < min record length )";
inline constexpr const char ILL_REC_LEN_ERRTEXT[] = "Illegal record length";
inline constexpr const char ILL_REC_NO_ERRTEXT[] = "Illegal record number";
inline constexpr const char NOSEEK_ERRTEXT[] = "Seeking not supported on this file";
inline constexpr const char NOSEEK_EOF_ERRTEXT[] = "No seeking beyond file end";
inline constexpr const char FN_EXPAND_ERRTEXT[] = "Error in expanding file name";
inline constexpr const char NO_REG_FILE[] = "No regular file";
inline constexpr const char SYMLINK_ERRTEXT[] = "Symbolic link not written through";
inline constexpr const char UNKNOWN_MODE_ERRTEXT[] = "Open not allowed: Unknown file mode ";
inline constexpr const char STAT_ERRTEXT[] = "error by get file status";
inline constexpr const char RECORD_RANGE_ERRTEXT[] = "length of next record is out of range";
inline constexpr const char NON_CONSTANT_ERRTEXT[] = "non-constant record length";
inline constexpr const char TEXT_ZERO_START_ERRTEXT[] = "Text file cannot begin with 2 zero bytes";
// Every text fits the 40-character error field.
static_assert(sizeof MAX_REC_ERRTEXT - 1 == 40 && sizeof MIN_REC_ERRTEXT - 1 == 40);
static_assert(sizeof STDIO_IN_ERRTEXT - 1 == 40 && sizeof STDIO_OUT_ERRTEXT - 1 == 40);
static_assert(sizeof TEXT_ZERO_START_ERRTEXT - 1 == 40);

// Sets the result byte and the blank-padded 40-character error text.
void sql06_report(uint8_t* result, char* errtext, uint8_t code, const char* text);

// The entry of a file number when it names an open entry, else nullptr.
sql06_vf_entry* sql06_entry_of(const int32_t* fileno);

// 0 when `format` is 0, 3 or 4, `reclen` is 0 and `name` contains ".prt",
// ".PRT", ".prot", ".pct" or ".pcl" (exact case): each text line is then
// written at once; else 1.
uint8_t sql06_blocked_file(const char* name, uint8_t format, int32_t reclen);

// For a length that is a positive multiple of 4096, a non-blocking write
// lock on the whole file: 1 when the lock is refused, else 0; 0 without
// locking for other lengths.
int sql06_fcntl(sql06_vf_entry* vf, int32_t length);

// Header block: reads it (formats other than 4) and sets format, record
// length, read format and position; writes it for formats 1 and 2.
void vf_get_desc(sql06_vf_entry* vf, uint8_t caller_format, uint8_t* result, char* errtext);
void vf_put_desc(sql06_vf_entry* vf, uint8_t* result, char* errtext);
// Whether a header block can record `reclen` for `format` (true for the
// formats without one). Checked before a file is created or replaced, so
// that a refused open leaves the file as it was.
bool sql06_header_length_ok(uint8_t format, int32_t reclen);

// Buffer transfer.
void e06_getbuffer(sql06_vf_entry* vf, uint8_t* result, char* errtext);
void e06_putbuffer(sql06_vf_entry* vf, uint8_t* result, char* errtext);
// Moves the descriptor to `offset` (from the start, or from the end when
// `from_end`), keeping later buffers on the 4096-byte block grid.
void e06_posbuffer(sql06_vf_entry* vf, int64_t offset, bool from_end, uint8_t* result,
                   char* errtext);
// Writes out what the buffer holds at close; a text file on a device is
// first filled with newline bytes to a whole block.
void e06_pbuf_and_fill_up(sql06_vf_entry* vf, uint8_t* result, char* errtext);
// Reads `length` bytes into `dest`, repeating short reads until they have
// arrived or the file ends (then the input-ended flag is set); after a short
// read that leaves `dest` off a 4-byte boundary the next reads go through an
// aligned buffer. Returns the bytes read, or -1 after a failure (diagnostic
// message -11555).
int64_t sql06_pread1(sql06_vf_entry* vf, char* dest, int64_t length);

// The record readers and writers behind sqlfread and sqlfwrite.
void sql06_read_record(sql06_vf_entry* vf, char* record, int32_t buffer_size, int32_t* length,
                       uint8_t* result, char* errtext);
void sql06_write_record(sql06_vf_entry* vf, const char* record, int32_t length,
                        uint8_t* result, char* errtext);

// Forgets what the buffer and the record in progress hold, for a reader
// that was positioned elsewhere.
void sql06_clear_read_state(sql06_vf_entry* vf);
