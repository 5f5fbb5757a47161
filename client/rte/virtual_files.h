// Virtual files: the runtime environment's record files. At most 8 are open
// at a time, each named by a 64-character blank-padded host file name (with
// ${NAME} references taken from the environment; "STDIN", "STDOUT" and
// "STDERR" stand for the standard streams), and each is read or written one
// record at a time through a 4096-byte buffer in one of five record formats:
//
//   0  text lines, each followed by one newline byte (0..4095 bytes a line)
//   1  binary, after a 4096-byte header block: fixed records (record length
//      8..65536) or, with record length 0, variable records
//   2  binary, after a header block: a plain byte stream
//   3  reading only: whatever format the file shows
//   4  unformatted: no header, read in pieces of 4096 bytes
//
// The byte layout of the header block and of variable records is documented
// in virtual_file_table.h. Every operation reports through a result byte and
// a 40-character blank-padded error text, which is set to blanks first:
// result 0 ok, 1 error, 2 end of file (also an empty file at open, a seek
// past the end), 3 not supported (seek) or format conflict (append).
#pragma once

#include <cstdint>

// Directions of sqlfopen.
constexpr uint8_t sql_vf_read = 0;
constexpr uint8_t sql_vf_write = 1;
constexpr uint8_t sql_vf_append = 2;
constexpr uint8_t sql_vf_overwrite = 3;
constexpr uint8_t sql_vf_read_no_end_mark = 4;

// Record formats.
constexpr uint8_t sql_vf_text = 0;
constexpr uint8_t sql_vf_binary = 1;
constexpr uint8_t sql_vf_stream = 2;
constexpr uint8_t sql_vf_any = 3;
constexpr uint8_t sql_vf_unformatted = 4;

// Limits of the layer.
constexpr int sql_vf_max_files = 8;
constexpr int sql_vf_block = 4096;         // buffer and header block size
constexpr int sql_vf_max_pool_blocks = 16;
constexpr int sql_vf_max_text_record = 4095;
constexpr int sql_vf_max_variable_record = 4094;
constexpr int sql_vf_min_fixed_record = 8;
constexpr int sql_vf_max_fixed_record = 65536;

// Prepares the layer once per process: 8 free entries, two static buffers
// and a pool of `pool_blocks` (0..16) blocks of 4096 bytes. Ok 1 on success.
// *pool_indicator is 0 without a pool, 2 with one, -1 when the pool could
// not be allocated (ok 0; the layer stays unprepared and may be tried again).
// A second call gives ok 0 and changes nothing; a count outside 0..16 gives
// ok 0. Registers sqlffinish with the process finish.
void sqlfinit(int16_t pool_blocks, int32_t* pool_indicator, uint8_t* ok);

// Opens `hostfile` (64 characters, blank-padded) in `direction` (0 read,
// 1 write, 2 append, 3 overwrite, 4 read without end mark). `resource` 1
// reserves `pool_blocks` consecutive pool blocks; their address goes to
// *pool_address (nullptr when none were reserved or the open failed).
// *fileno receives 1..8, or -1 when the open failed (the failure leaves no
// trace in the tables).
// *format and *reclen are written back only for "STDIN" (the format unless
// the caller asked for format 2). `pool_indicator` is not read.
// A file opened for writing, appending or overwriting is never reached
// through a symbolic link (refused with "Symbolic link not written
// through"), and a file the open creates gets the mode 0644 at most.
void sqlfopen(const char* hostfile, uint8_t direction, uint8_t resource, int32_t* fileno,
              uint8_t* format, int32_t* reclen, const int32_t* pool_indicator,
              int16_t pool_blocks, char** pool_address, uint8_t* result, char* errtext);

// Delivers the next record into `record`, which holds `buffer_size` bytes,
// and its length in *length. For read format 2, *length is also the number
// of bytes wanted (at most `buffer_size` are taken). Nothing is written past
// `buffer_size`, and nothing is lost when a record is longer than that:
// - text lines: a read that fills the buffer completely leaves the rest of
//   the line for the next read (as fgets does); the line ends with the first
//   piece shorter than the buffer, which is empty when the line's length is
//   a multiple of the buffer size. A buffer larger than the longest line
//   (4096 bytes for lines written here) always gets whole lines.
// - binary records (fixed, variable, unformatted pieces): a record that fits
//   comes whole; a longer one comes in consecutive reads, each filling the
//   buffer but the last, which holds the rest of the record.
// At the end of the file: length 0, result 2, blank text.
void sqlfread(const int32_t* fileno, char* record, int32_t buffer_size, int32_t* length,
              uint8_t* result, char* errtext);

// Appends one record of `length` bytes.
void sqlfwrite(const int32_t* fileno, const char* record, int32_t length, uint8_t* result,
               char* errtext);

// Positions a file opened for reading so that the next read delivers record
// `record_number` (counted from 1; bytes of the data for format 2).
void sqlfseek(const int32_t* fileno, int32_t record_number, uint8_t* result, char* errtext);

// Writes out what is buffered, removes the file when `erase` is set (never a
// standard stream), closes it and frees its entry. The pool blocks go back
// when `pool_blocks` and `pool_address` equal the file's reservation.
// `pool_indicator` is not read.
void sqlfclose(const int32_t* fileno, uint8_t erase, const int32_t* pool_indicator,
               int16_t pool_blocks, char* pool_address, uint8_t* result, char* errtext);

// As sqlfclose, and sets *next_tape to 1.
void sqlfclose_next_tape(const int32_t* fileno, uint8_t erase, const int32_t* pool_indicator,
                         int16_t pool_blocks, char* pool_address, uint8_t* result,
                         uint8_t* next_tape, char* errtext);

// Removes the regular file `hostfile` (64 characters, blank-padded, ${NAME}
// references expanded), also when it is open as a virtual file.
void sqlferase(const char* hostfile, uint8_t* result, char* errtext);

// Finish of the layer, called by the process finish: files still open are
// written out and closed (not erased), the pool and the allocated buffers
// are freed, and the layer is unprepared again, so that a later sqlfinit
// sets it up anew.
void sqlffinish();
