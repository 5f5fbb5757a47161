// Record formats of the virtual files: the header block of binary files,
// the transfer of 4096-byte buffers between a file and its entry, and the
// readers and writers of text lines, fixed, variable and stream records and
// unformatted pieces. A record longer than the caller's buffer is delivered
// over several reads, each continuing where the last stopped.
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstring>

#include "client/rte/diagnostics.h"
#include "client/rte/virtual_file_table.h"
#include "client/rte/virtual_files.h"

namespace {

// The end mark is a run of bytes with this value. read_fixed_direct compares the first bytes of a
// record with it, and a record that starts with a full run ends the file.
constexpr unsigned char end_mark_byte = 0xFF;
constexpr int end_mark_length = 8;
// read_fixed_direct reads a possible end mark into the stash of the entry, so the stash must hold
// exactly that many bytes.
static_assert(sizeof(sql06_vf_entry::stash) == end_mark_length);

// Source of the fill that sql06_write_record puts behind variable records. The longest fill is one
// byte less than a block, so one block of zeros is enough.
const char zero_bytes[sql_vf_block] = {};

bool writing_direction(const sql06_vf_entry* vf) {
  // Append and overwrite count as writing too. e06_getbuffer, on the other hand, also accepts
  // append, so an entry in that direction can pass through both buffer transfers.
  return vf->direction == sql_vf_write || vf->direction == sql_vf_append ||
         vf->direction == sql_vf_overwrite;
}

void report_read_failure(sql06_vf_entry* vf, int errnum, uint8_t* result, char* errtext) {
  // The system's text for the error is preferred; the fixed text stands in when there is none. The
  // failed state makes sqlfread refuse the entry from then on.
  const char* text = sql_errno_text(errnum);
  sql06_report(result, errtext, 1, text != nullptr ? text : READ_PERM_DEN_ERRTEXT);
  vf->state = sql_vf_state_failed;
}

// Writes all `length` bytes, continuing after interrupted or partial writes.
bool write_all(int fd, const char* data, int64_t length) {
  while (length > 0) {
    // A single write is cut to SSIZE_MAX because its count comes back as a signed size; the loop
    // carries on with whatever is left.
    ssize_t n = write(fd, data, size_t(std::min<int64_t>(length, SSIZE_MAX)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that takes nothing without an error counts as a failure, since trying again could
    // loop without end.
    if (n == 0) return false;
    data += n;
    length -= n;
  }
  return true;
}

// Offset of the next byte to take or fill.
int64_t next_offset(const sql06_vf_entry* vf) { return vf->base + 1 + (vf->pos + 1); }

// Offsets rest on two fields: base is the file offset of the byte just before the buffer, and pos
// is the index of the last byte used in it, -1 for none. With base 4095 and pos 9 the next offset
// is 4095 + 1 + 10 = 4106. The size recorded here can grow but does not shrink.
void raise_file_size(sql06_vf_entry* vf) {
  vf->file_size = std::max(vf->file_size, next_offset(vf));
}

// Writing side: appends bytes to the buffer, writing it out whenever it is
// full and more bytes follow.
bool put_bytes(sql06_vf_entry* vf, const char* data, int32_t length, uint8_t* result,
               char* errtext) {
  while (length > 0) {
    // The buffer is tested before the copy, not after it, so a buffer filled to the last byte
    // stays in memory until more bytes come or the caller writes it out. With end 4096 and pos
    // 4089, ten bytes go in as six, then a write, then four at the start of the emptied buffer.
    if (vf->pos + 1 >= vf->end) {
      e06_putbuffer(vf, result, errtext);
      if (*result != 0) return false;
    }
    // On the writing side end is the limit for filling, not a count of valid bytes. The copy below
    // relies on it staying within the allocated buffer.
    assert(vf->end <= vf->buf_capacity);
    int32_t room = vf->end - (vf->pos + 1);
    int32_t n = std::min(room, length);
    std::memcpy(vf->buffer + vf->pos + 1, data, size_t(n));
    vf->pos += n;
    data += n;
    length -= n;
  }
  return true;
}

// A write straight to the descriptor, past the buffer.
bool put_direct(sql06_vf_entry* vf, const char* data, int32_t length, uint8_t* result,
                char* errtext) {
  // Bytes still waiting in the buffer precede the new ones in the file, so they must be written
  // first; otherwise the order of the data would change.
  if (vf->pos >= 0) {
    e06_putbuffer(vf, result, errtext);
    if (*result != 0) return false;
  }
  // An empty piece still writes out the buffer above, but makes no write of its own.
  if (length <= 0) return true;
  if (!write_all(vf->fd, data, length)) {
    sql06_report(result, errtext, 1, WRITE_PERM_DEN_ERRTEXT);
    vf->state = sql_vf_state_failed;
    return false;
  }
  // The buffer is empty here, so moving base forward is all it takes to keep next_offset right
  // after a write that did not pass through it.
  vf->base += length;
  return true;
}

// Reading side: copies up to `length` bytes from the buffer, reading further
// buffers as needed. Returns the bytes copied; *result is 0, or the result of
// the buffer read that stopped it (2 at the end of the file).
int32_t take(sql06_vf_entry* vf, char* dest, int32_t length, uint8_t* result, char* errtext) {
  // Callers clear *result beforehand: when the buffer already holds all the bytes wanted, nothing
  // here sets it.
  int32_t done = 0;
  while (done < length) {
    // After the end of the file or a failed read, end is -1 and so is pos. The difference is then
    // negative, which the test below treats like an empty buffer.
    int32_t avail = vf->end - (vf->pos + 1);
    if (avail <= 0) {
      e06_getbuffer(vf, result, errtext);
      // Bytes copied before the stop are still counted in the return value. Callers compare it
      // with what they asked for to tell a short record from a missing one.
      if (*result != 0) break;
      continue;
    }
    int32_t n = std::min(avail, length - done);
    std::memcpy(dest + done, vf->buffer + vf->pos + 1, size_t(n));
    vf->pos += n;
    done += n;
  }
  return done;
}

// Direct reading: first what the buffer still holds (the first read may
// have brought more than the header), then straight from the descriptor.
// Returns the bytes delivered; none at the end of the file gives result 2
// and state 3; a failure gives result 1 and state 4.
int32_t take_direct(sql06_vf_entry* vf, char* dest, int32_t length, uint8_t* result,
                    char* errtext) {
  int32_t done = 0;
  // Bytes that the header read brought along lie before the descriptor's position in the file, so
  // they have to be delivered first.
  int32_t avail = vf->end - (vf->pos + 1);
  if (avail > 0) {
    done = std::min(avail, length);
    std::memcpy(dest, vf->buffer + vf->pos + 1, size_t(done));
    vf->pos += done;
  }
  // Once a read has met the end, the descriptor is not asked again: on a terminal a further read
  // could wait for new input.
  if (done < length && !vf->input_ended) {
    int64_t got = sql06_pread1(vf, dest + done, length - done);
    if (got < 0) {
      // sql06_pread1 restores errno after its own messages, so the value still belongs to the
      // failed read. Bytes taken from the buffer above are given up with it.
      report_read_failure(vf, errno, result, errtext);
      return 0;
    }
    done += int32_t(got);
  }
  // A short delivery is not an end. Only a call that brings nothing reports it, so callers must
  // not ask for zero bytes; read_stream filters such requests.
  if (done == 0) {
    sql06_report(result, errtext, 2, "");
    vf->state = sql_vf_state_end;
  }
  return done;
}

// Moves the reading position to file offset `target`, reading buffers until
// the buffer reaches it.
bool skip_to(sql06_vf_entry* vf, int64_t target, uint8_t* result, char* errtext) {
  for (;;) {
    // end is -1 after an unsuccessful read and counts as an empty buffer here.
    int32_t valid = std::max(vf->end, 0);
    // A target directly behind the last buffered byte is accepted as well. The buffer is then used
    // up, and the next take fetches the following one.
    if (target <= vf->base + 1 + valid) break;
    // Marking the whole buffer as used lets e06_getbuffer add its full length to base. With an
    // earlier pos, the offsets of the new buffer would come out too small.
    vf->pos = valid - 1;
    e06_getbuffer(vf, result, errtext);
    if (*result != 0) return false;
  }
  // pos names the byte before the target. With base 4095 and target 5000 it becomes 5000 - 4096 -
  // 1 = 903, and next_offset gives 5000 again.
  vf->pos = int32_t(target - (vf->base + 1)) - 1;
  return true;
}

// Ends reading for good: the failed state makes sqlfread refuse later calls, and a cleared
// record_rest keeps a half-delivered record from being continued.
void record_out_of_range(sql06_vf_entry* vf, int32_t* length, uint8_t* result, char* errtext) {
  sql06_report(result, errtext, 1, RECORD_RANGE_ERRTEXT);
  vf->state = sql_vf_state_failed;
  vf->record_rest = 0;
  *length = 0;
}

// ---- Readers ----------------------------------------------------------------

void read_text(sql06_vf_entry* vf, char* record, int32_t buffer_size, int32_t* length,
               uint8_t* result, char* errtext) {
  if (vf->input_ended && vf->end_mark_seen && vf->end - (vf->pos + 1) <= 0) {
    *length = 0;
    sql06_report(result, errtext, 2, "");
    return;
  }
  int32_t done = 0;
  for (;;) {
    int32_t avail = vf->end - (vf->pos + 1);
    if (avail <= 0) {
      e06_getbuffer(vf, result, errtext);
      if (*result == 2) {
        // When text came before the end, the result goes back to 0 while the entry's state stays
        // at the end. This call delivers the last line, and the next sqlfread returns 2 without
        // reading.
        vf->end_mark_seen = 1;
        vf->line_open = 0;
        if (done > 0) sql06_report(result, errtext, 0, "");  // a last line without newline
        *length = done;
        return;
      }
      // A failed read gives up the part of the line already copied: the length is 0 even if the
      // record area was partly filled.
      if (*result != 0) {
        *length = 0;
        return;
      }
      continue;
    }
    const char* start = vf->buffer + vf->pos + 1;
    // The search stops where the caller's buffer would be full, so a newline further on is left
    // for a later read and the copy cannot exceed the buffer.
    int32_t scan = std::min(avail, buffer_size - done);
    const void* newline = std::memchr(start, '\n', size_t(scan));
    if (newline != nullptr) {
      int32_t n = int32_t(static_cast<const char*>(newline) - start);
      std::memcpy(record + done, start, size_t(n));
      // The newline is stepped over but not copied. An empty line therefore gives length 0 with
      // result 0.
      vf->pos += n + 1;
      vf->line_open = 0;
      *length = done + n;
      return;
    }
    std::memcpy(record + done, start, size_t(scan));
    vf->pos += scan;
    done += scan;
    // A line exactly as long as the buffer also ends up here, because its newline has not been
    // looked at. With a buffer of 5, the line "hello" is delivered as 5 bytes with line_open set,
    // and the next read returns length 0 with line_open cleared.
    if (done == buffer_size) {
      // The caller's buffer is full: the rest of the line comes next.
      vf->line_open = 1;
      *length = done;
      return;
    }
  }
}

// Each variable record is a two-byte length, the data and, after an odd length, a fill byte.
// Records start at even offsets and lie within one block; a zero length says that the rest of the
// block is fill. record_rest holds what a small caller's buffer left over, and while it is not 0
// no new length is looked for.
void read_variable(sql06_vf_entry* vf, char* record, int32_t buffer_size, int32_t* length,
                   uint8_t* result, char* errtext) {
  *length = 0;
  while (vf->record_rest == 0) {
    int64_t offset = next_offset(vf);
    // An odd offset means that the fill byte behind the last record has not been passed yet. The
    // offset itself is raised too, as the block arithmetic below uses it.
    if (offset % 2 != 0 && !skip_to(vf, ++offset, result, errtext)) return;
    int64_t block_left = sql_vf_block - offset % sql_vf_block;
    if (block_left < 2) {
      if (!skip_to(vf, offset + block_left, result, errtext)) return;
      continue;
    }
    unsigned char head[2];
    int32_t got = take(vf, reinterpret_cast<char*>(head), 2, result, errtext);
    // The end of the file (a lone byte before it is fill), or a failed read.
    if (got < 2) return;
    // The high byte comes first: 0x01 0x2C gives 256 + 44 = 300.
    int32_t n = head[0] * 256 + head[1];
    if (n == 0) {
      // sql06_write_record puts no fill at the start of a block, so a zero length found there
      // cannot mean an unused remainder and is rejected.
      if (offset % sql_vf_block == 0) {
        record_out_of_range(vf, length, result, errtext);
        return;
      }
      if (!skip_to(vf, offset + block_left, result, errtext)) return;
      continue;
    }
    // This has to be worked out after the length was taken, because that may have brought in a new
    // buffer and moved base.
    int64_t valid_end = vf->base + 1 + std::max(vf->end, 0);
    // The last test guarantees that the whole record is in the buffer, so the copies below, in
    // this and in continuing reads, need no further read. At offset 4000 of a 4096-byte block 96
    // bytes are left, so a length above 94 is refused.
    if (n > sql_vf_max_variable_record || n + 2 > block_left || offset + 2 + n > valid_end) {
      record_out_of_range(vf, length, result, errtext);
      return;
    }
    vf->record_rest = n;
  }
  int32_t n = std::min(vf->record_rest, buffer_size);
  std::memcpy(record, vf->buffer + vf->pos + 1, size_t(n));
  vf->pos += n;
  vf->record_rest -= n;
  *length = n;
  // A record of 5 bytes at offset 4096 ends at 4102; stepping over the fill moves the next offset
  // from 4103 to 4104. If the fill is not in the buffer, the test for an odd offset passes it on
  // the next read.
  if (vf->record_rest == 0 && next_offset(vf) % 2 != 0 && vf->end - (vf->pos + 1) > 0) {
    ++vf->pos;  // the fill byte behind a record of odd length
  }
}

void read_fixed_buffered(sql06_vf_entry* vf, char* record, int32_t buffer_size,
                         int32_t* length, uint8_t* result, char* errtext) {
  // Zero means that the last record was delivered in full, so a new one begins. With records of
  // 300 bytes and a buffer of 200, two reads bring 200 and then 100.
  if (vf->record_rest == 0) vf->record_rest = vf->reclen;
  int32_t want = std::min(vf->record_rest, buffer_size);
  int32_t got = take(vf, record, want, result, errtext);
  // Nothing delivered keeps the result that take left: 1 for a failure, 2 at the end of the file.
  if (*result == 1 || got == 0) {
    vf->record_rest = 0;
    *length = 0;
    return;
  }
  // A record cut short by the end of the file is delivered as far as it goes.
  sql06_report(result, errtext, 0, "");
  // After a short record nothing is left to continue. take has already put the entry into the end
  // state, so the next sqlfread reports the end.
  vf->record_rest = got < want ? 0 : vf->record_rest - got;
  *length = got;
}

void read_stream(sql06_vf_entry* vf, char* record, int32_t buffer_size, int32_t* length,
                 uint8_t* result, char* errtext) {
  // *length is input as well as output here: the caller passes the number of bytes wanted and gets
  // back the number delivered.
  int32_t want = std::min(*length, buffer_size);
  // Returning early keeps take_direct from seeing a request for nothing, which it would report as
  // the end of the file.
  if (want <= 0) {
    *length = 0;
    return;
  }
  *length = take_direct(vf, record, want, result, errtext);
}

// Fixed records of 4096 bytes or more and unformatted pieces: read straight
// into the caller's buffer.
void read_fixed_direct(sql06_vf_entry* vf, char* record, int32_t buffer_size,
                       int32_t* length, uint8_t* result, char* errtext) {
  *length = 0;
  if (vf->record_rest == 0) {
    // Bytes in the stash belong to the record being read, so a new record starts without them.
    vf->stash_len = 0;
    vf->stash_pos = 0;
    // Only records of exactly one block are checked for an end mark, and only if the entry does
    // not rule the mark out.
    if (vf->reclen == sql_vf_block && vf->format != sql_vf_unformatted && !vf->no_end_mark) {
      // The bytes must be read before it is known whether they are a mark or data. A pipe cannot
      // take them back, so they wait in the stash.
      int32_t got = take_direct(vf, reinterpret_cast<char*>(vf->stash), end_mark_length,
                                result, errtext);
      if (got == 0) return;
      // Fewer bytes than a full mark are the start of a short last record, even if all of them
      // match.
      bool mark = got == end_mark_length;
      for (int i = 0; mark && i < end_mark_length; ++i) mark = vf->stash[i] == end_mark_byte;
      if (mark) {
        sql06_report(result, errtext, 2, "");
        vf->state = sql_vf_state_end;
        return;
      }
      vf->stash_len = got;
    }
    vf->record_rest = vf->reclen;
  }
  int32_t want = std::min(vf->record_rest, buffer_size);
  // Stashed bytes are the start of the record and go out first. With a 4096-byte record and
  // buffer, 8 come from the stash and 4088 from take_direct. A buffer smaller than 8 leaves the
  // others for the next read through stash_pos.
  int32_t done = std::min(vf->stash_len - vf->stash_pos, want);
  std::memcpy(record, vf->stash + vf->stash_pos, size_t(done));
  vf->stash_pos += done;
  if (done < want) {
    done += take_direct(vf, record + done, want - done, result, errtext);
    if (*result == 1) {
      vf->record_rest = 0;
      return;
    }
  }
  if (done == 0) {
    vf->record_rest = 0;
    sql06_report(result, errtext, 2, "");
    vf->state = sql_vf_state_end;
    return;
  }
  // take_direct may have reported the end although the stash delivered something. The bytes go out
  // with result 0, while the state stays at the end for the next call.
  sql06_report(result, errtext, 0, "");
  // A short record is the last one, so its missing rest is dropped rather than awaited.
  vf->record_rest = done < want ? 0 : vf->record_rest - done;
  *length = done;
}

}  // namespace

// ---- Header block -------------------------------------------------------------

void vf_get_desc(sql06_vf_entry* vf, uint8_t caller_format, uint8_t* result, char* errtext) {
  // A caller that wants unformatted pieces gets the bytes from the very first one: nothing is read
  // or tested here, and the block size serves as record length.
  if (caller_format == sql_vf_unformatted) {
    vf->format = sql_vf_unformatted;
    vf->read_format = sql_vf_unformatted;
    vf->reclen = sql_vf_block;
    vf->pos = -1;
    return;
  }
  // The first read has a size of its own; e06_getbuffer returns to buf_size after it.
  vf->next_read_len = vf->read_len;
  e06_getbuffer(vf, result, errtext);
  // An empty file has no format to detect, so the plain end result gets a text that says so.
  if (*result == 2) {
    sql06_report(result, errtext, 2, NULL_BYTE_FILE_ERRTEXT);
    return;
  }
  if (*result != 0) return;
  const auto* b = reinterpret_cast<const unsigned char*>(vf->buffer);
  // Without two leading zero bytes there is no header block, and the file is text. pos stays at -1
  // so that the bytes just examined are delivered as the start of the first line.
  if (vf->end < 2 || b[0] != 0 || b[1] != 0) {
    vf->format = sql_vf_text;
    vf->reclen = 0;
    vf->pos = -1;
    vf->end_mark_seen = 0;
  } else if (vf->end < sql_vf_block) {
    // Two zero bytes promise a header block, but the file ends inside it.
    sqlrtemsg8(-11000, "vf_get_desc: len wanted: %d len given: %d \n", sql_vf_block, vf->end);
    sql06_report(result, errtext, 1, ILL_FILE_SPEC_ERRTEXT);
    vf->state = sql_vf_state_failed;
    return;
  } else if (b[2] == 0xFF && b[3] == 0xFF) {
    vf->format = sql_vf_stream;
    vf->reclen = -1;
    // The header counts as used. Whatever the first read brought beyond it is the first data.
    vf->pos = sql_vf_block - 1;
  } else {
    // The low half of the length comes before the high half, with the high byte first in each. A
    // length of 70000, or 0x00011170, has 0x11 0x70 in bytes 2 and 3 and 0x00 0x01 in bytes 4 and
    // 5.
    uint32_t length = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[2]) << 8 | b[3];
    // Length 0 passes because it stands for variable records; any other value must lie within the
    // limits for fixed ones.
    if (length != 0 && (length < uint32_t(sql_vf_min_fixed_record) ||
                        length > uint32_t(sql_vf_max_fixed_record))) {
      sqlrtemsg8(-11000, "vf_get_desc: len wanted: %d len given: %d \n", int32_t(length),
                 vf->read_len);
      sql06_report(result, errtext, 1, ILL_FILE_SPEC_ERRTEXT);
      vf->state = sql_vf_state_failed;
      return;
    }
    vf->format = sql_vf_binary;
    vf->reclen = int32_t(length);
    vf->pos = sql_vf_block - 1;
  }
  // A caller asking for a stream gets raw bytes whatever the file holds. format still tells what
  // the file is, and read_format picks the reader.
  vf->read_format = caller_format == sql_vf_stream ? sql_vf_stream : vf->format;
}

bool sql06_header_length_ok(uint8_t format, int32_t reclen) {
  bool fixed_ok = reclen >= sql_vf_min_fixed_record && reclen <= sql_vf_max_fixed_record;
  // For binary files 0 means variable records. A stream may also give -1, the value that
  // vf_put_desc stores for it in any case.
  if (format == sql_vf_binary) return reclen == 0 || fixed_ok;
  if (format == sql_vf_stream) return reclen == 0 || reclen == -1 || fixed_ok;
  return true;  // no header block
}

void vf_put_desc(sql06_vf_entry* vf, uint8_t* result, char* errtext) {
  if (vf->format == sql_vf_unformatted) {
    vf->pos = -1;
    vf->reclen = sql_vf_block;
    return;
  }
  // Text files have no header block, so there is nothing to write.
  if (vf->format != sql_vf_binary && vf->format != sql_vf_stream) return;
  int32_t length = vf->reclen;
  // The check comes before the buffer is touched; a refused length leaves the entry's state and
  // the file as they were.
  if (!sql06_header_length_ok(vf->format, length)) {
    sql06_report(result, errtext, 1, ILL_FILE_SPEC_ERRTEXT);
    return;
  }
  auto* b = reinterpret_cast<unsigned char*>(vf->buffer);
  // The first two bytes stay zero, and it is by them that vf_get_desc recognizes a header block.
  std::memset(b, 0, sql_vf_block);
  if (vf->format == sql_vf_stream) {
    // A stream has no record length. Whatever the caller gave is replaced, and the length bytes
    // get the 0xFF pattern that vf_get_desc tests for.
    vf->reclen = -1;
    b[2] = b[3] = b[4] = b[5] = 0xFF;
  } else {
    uint32_t u = uint32_t(length);
    b[sql_vf_header_reclen_low] = uint8_t(u >> 8);
    b[sql_vf_header_reclen_low + 1] = uint8_t(u);
    b[sql_vf_header_reclen_high] = uint8_t(u >> 24);
    b[sql_vf_header_reclen_high + 1] = uint8_t(u >> 16);
  }
  vf->pos = sql_vf_block - 1;
  raise_file_size(vf);
  // The header goes out at once, so writes that bypass the buffer find it already in the file and
  // the data starts at a block boundary.
  e06_putbuffer(vf, result, errtext);
}

// ---- Buffer transfer ------------------------------------------------------------

int64_t sql06_pread1(sql06_vf_entry* vf, char* dest, int64_t length) {
  // A short read (pipes, terminals) can leave the destination off a 4-byte
  // boundary; the reads that follow then go through this aligned buffer
  // until one ends on a boundary again.
  alignas(16) static char aligned[sql_vf_block];
  int64_t done = 0;
  bool through_aligned = false;
  // Short reads are repeated until the request is filled or the input ends, so a pipe delivering
  // small pieces still gives full buffers.
  while (done < length) {
    int64_t want = std::min<int64_t>(length - done, SSIZE_MAX);
    if (through_aligned) want = std::min<int64_t>(want, sql_vf_block);
    ssize_t n = read(vf->fd, through_aligned ? aligned : dest + done, size_t(want));
    if (n == 0) {
      // Bytes read before the end are still returned. The flag tells later callers not to read
      // again.
      vf->input_ended = 1;
      break;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      // The message calls may change errno, while the callers build the error text from it after
      // the return.
      int saved = errno;
      if (through_aligned) {
        sqlrtemsg8(-11555, "sql06_pread1: (1) returning with error: %s\n", sqlerrs());
      } else {
        sqlrtemsg8(-11555, "sql06_pread1: (2) returning with error: %s\n", sqlerrs());
      }
      errno = saved;
      return -1;
    }
    if (through_aligned) std::memcpy(dest + done, aligned, size_t(n));
    done += n;
    // Decided anew after each read. Ten bytes read to an aligned address leave the next one 2 past
    // a boundary, so the following read takes the detour.
    through_aligned = reinterpret_cast<uintptr_t>(dest + done) % 4 != 0;
  }
  return done;
}

void e06_getbuffer(sql06_vf_entry* vf, uint8_t* result, char* errtext) {
  // The buffer is refilled only for an open entry; one that has reached its end or failed gets an
  // error instead of another read.
  if ((vf->direction != sql_vf_read && vf->direction != sql_vf_append) ||
      vf->state != sql_vf_state_open) {
    sql06_report(result, errtext, 1, ILL_DIREC_ERRTEXT);
    vf->state = sql_vf_state_end;
    return;
  }
  int64_t got = 0;
  if (!vf->input_ended) {
    int32_t want = std::min(vf->next_read_len, vf->buf_capacity);
    got = sql06_pread1(vf, vf->buffer, want);
  }
  // A special length holds for one read. After e06_posbuffer, for example, a shortened read
  // reaches the block boundary and the later ones are full size.
  vf->next_read_len = vf->buf_size;
  if (got < 0) {
    report_read_failure(vf, errno, result, errtext);
    vf->end = -1;
    return;
  }
  // base moves by the bytes used from the old buffer, so callers must have used it up. From base
  // -1 and pos 4095 it becomes 4095, and the first byte of the new buffer has offset 4096.
  vf->base += vf->pos + 1;
  vf->pos = -1;
  if (got == 0) {
    sql06_report(result, errtext, 2, "");
    vf->state = sql_vf_state_end;
    vf->end = -1;
    // The entry's state now carries the end of the file, so the flag can be cleared.
    vf->input_ended = 0;
    return;
  }
  *result = 0;
  vf->end = int32_t(got);
}

void e06_putbuffer(sql06_vf_entry* vf, uint8_t* result, char* errtext) {
  if (!writing_direction(vf) || vf->state != sql_vf_state_open) {
    sql06_report(result, errtext, 1, ILL_DIREC_ERRTEXT);
    vf->state = sql_vf_state_failed;
    return;
  }
  // Called with an empty buffer, this writes nothing but still prepares the buffer for filling.
  if (vf->pos >= 0) {
    int32_t n = vf->pos + 1;
    if (!write_all(vf->fd, vf->buffer, n)) {
      sql06_report(result, errtext, 1, WRITE_PERM_DEN_ERRTEXT);
      vf->state = sql_vf_state_failed;
      return;
    }
    vf->base += n;
    raise_file_size(vf);
  }
  // A first buffer shortened by e06_posbuffer has served its purpose; from here on full buffers
  // are filled.
  vf->end = vf->buf_size;
  vf->pos = -1;
}

void e06_posbuffer(sql06_vf_entry* vf, int64_t offset, bool from_end, uint8_t* result,
                   char* errtext) {
  // Other kinds of files cannot be positioned. They are left alone, and *result keeps its value.
  if (vf->kind != sql_vf_kind_device && vf->kind != sql_vf_kind_regular) return;
  off_t at = lseek(vf->fd, off_t(offset), from_end ? SEEK_END : SEEK_SET);
  if (at < 0) {
    sql06_report(result, errtext, 1, SEEK_ERRTEXT);
    vf->state = sql_vf_state_failed;
    vf->end = 0;
    vf->pos = -1;
    return;
  }
  *result = 0;
  vf->state = sql_vf_state_open;
  vf->pos = -1;
  vf->base = int64_t(at) - 1;
  // The first buffer is cut so that transfers fall back onto block boundaries. At offset 5000 it
  // holds 4096 - 904 = 3192 bytes and ends at 8192. For the readers end counts bytes held, so it
  // must be 0 before they start; sql06_clear_read_state sets that.
  vf->end = sql_vf_block - int32_t(at % sql_vf_block);
  vf->next_read_len = vf->end;
}

void e06_pbuf_and_fill_up(sql06_vf_entry* vf, uint8_t* result, char* errtext) {
  // On a device the last buffer of a text is filled up to its limit with newlines, so that a whole
  // buffer is written. Read back, the fill appears as empty lines.
  if (vf->format == sql_vf_text && vf->kind == sql_vf_kind_device && vf->pos >= 0) {
    int32_t fill = vf->end - (vf->pos + 1);
    if (fill > 0) std::memset(vf->buffer + vf->pos + 1, '\n', size_t(fill));
    vf->pos = vf->end - 1;
  }
  e06_putbuffer(vf, result, errtext);
}

// Drops whatever the buffer, an open line, a partial record or the stash still hold. base, the
// state and input_ended are left as they are.
void sql06_clear_read_state(sql06_vf_entry* vf) {
  vf->pos = -1;
  vf->end = 0;
  vf->record_rest = 0;
  vf->line_open = 0;
  vf->stash_len = 0;
  vf->stash_pos = 0;
  vf->end_mark_seen = 0;
}

// ---- Readers and writers ----------------------------------------------------------

void sql06_read_record(sql06_vf_entry* vf, char* record, int32_t buffer_size, int32_t* length,
                       uint8_t* result, char* errtext) {
  // The order of the tests matters: a text entry has record length 0 and would be taken for
  // variable records if that were tested first.
  if (vf->read_format == sql_vf_text) {
    read_text(vf, record, buffer_size, length, result, errtext);
  } else if (vf->read_format == sql_vf_stream) {
    read_stream(vf, record, buffer_size, length, result, errtext);
  } else if (vf->reclen == 0) {
    read_variable(vf, record, buffer_size, length, result, errtext);
  } else if (vf->reclen <= sql_vf_max_text_record) {
    read_fixed_buffered(vf, record, buffer_size, length, result, errtext);
  } else {
    read_fixed_direct(vf, record, buffer_size, length, result, errtext);
  }
}

void sql06_write_record(sql06_vf_entry* vf, const char* record, int32_t length,
                        uint8_t* result, char* errtext) {
  if (vf->format == sql_vf_text) {
    if (length < 0) {
      sql06_report(result, errtext, 1, MIN_REC_ERRTEXT);
      return;
    }
    if (length > sql_vf_max_text_record) {
      sql06_report(result, errtext, 1, MAX_REC_ERRTEXT);
      return;
    }
    // Two zero bytes at the start of a file promise a header block: a text
    // file that began with them would not open as text again.
    if (next_offset(vf) == 0 && length >= 2 && record[0] == 0 && record[1] == 0) {
      sql06_report(result, errtext, 1, TEXT_ZERO_START_ERRTEXT);
      return;
    }
    // In blocked mode lines gather in the buffer. Otherwise text and newline are joined first, so
    // that a line goes to the descriptor in one piece.
    if (vf->blocked) {
      if (put_bytes(vf, record, length, result, errtext)) put_bytes(vf, "\n", 1, result, errtext);
      return;
    }
    // The length check above bounds the line, and the extra byte is for the newline.
    char line[sql_vf_max_text_record + 1];
    if (length > 0) std::memcpy(line, record, size_t(length));
    line[length] = '\n';
    put_direct(vf, line, length + 1, result, errtext);
    return;
  }
  if (vf->reclen == 0 && vf->format != sql_vf_stream) {
    // Variable records.
    if (length <= 0) return;
    if (length > sql_vf_max_variable_record) {
      sql06_report(result, errtext, 1, ILL_REC_LEN_ERRTEXT);
      return;
    }
    int64_t offset = next_offset(vf);
    int32_t block_left = sql_vf_block - int32_t(offset % sql_vf_block);
    // If the record with its length would not leave at least one byte free, the rest of the block
    // is zeroed and the record opens the next one. With 96 bytes left a record of 93 still goes
    // in, and one of 94 moves on. read_variable takes the zeros as a length of 0 and skips to the
    // next block.
    if (offset % sql_vf_block != 0 && block_left <= length + 2 &&
        !put_bytes(vf, zero_bytes, block_left, result, errtext)) {
      return;
    }
    const char head[2] = {char(uint8_t(length >> 8)), char(uint8_t(length))};
    if (!put_bytes(vf, head, 2, result, errtext) ||
        !put_bytes(vf, record, length, result, errtext)) {
      return;
    }
    // The fill byte keeps the next length at an even offset, where read_variable looks for it.
    if (next_offset(vf) % 2 != 0 && vf->pos + 1 < vf->end) put_bytes(vf, zero_bytes, 1, result, errtext);
    return;
  }
  // Fixed records carry no length in the file; one of another size would shift all that follow.
  if (length != vf->reclen && vf->format != sql_vf_stream && vf->format != sql_vf_unformatted) {
    sql06_report(result, errtext, 1, NON_CONSTANT_ERRTEXT);
    return;
  }
  if (length < 0) {
    sql06_report(result, errtext, 1, MIN_REC_ERRTEXT);
    return;
  }
  // Large records gain nothing from the buffer and go straight to the descriptor; put_direct first
  // writes what is waiting.
  if (vf->reclen >= sql_vf_block || vf->format == sql_vf_stream ||
      vf->format == sql_vf_unformatted) {
    put_direct(vf, record, length, result, errtext);
  } else {
    put_bytes(vf, record, length, result, errtext);
  }
}

// ---- Operations ------------------------------------------------------------------

void sqlfread(const int32_t* fileno, char* record, int32_t buffer_size, int32_t* length,
              uint8_t* result, char* errtext) {
  // The readers set *result only when something stops them, so it must be 0 before they run.
  sql06_report(result, errtext, 0, "");
  sql06_vf_entry* vf = sql06_entry_of(fileno);
  if (vf == nullptr) {
    sql06_report(result, errtext, 1, BAD_FILENO_ERRTEXT);
    *length = 0;
    return;
  }
  if (vf->direction != sql_vf_read || vf->state == sql_vf_state_failed) {
    sql06_report(result, errtext, 1, ILL_FILE_DESC_ERRTEXT);
    *length = 0;
    return;
  }
  // The end is remembered, and repeated calls return 2 without touching the descriptor.
  if (vf->state == sql_vf_state_end) {
    *length = 0;
    *result = 2;
    return;
  }
  if (record == nullptr || buffer_size < 1) {
    sql06_report(result, errtext, 1, ILL_REC_LEN_ERRTEXT);
    *length = 0;
    return;
  }
  sql06_read_record(vf, record, buffer_size, length, result, errtext);
}

void sqlfwrite(const int32_t* fileno, const char* record, int32_t length, uint8_t* result,
               char* errtext) {
  sql06_report(result, errtext, 0, "");
  sql06_vf_entry* vf = sql06_entry_of(fileno);
  if (vf == nullptr) {
    sql06_report(result, errtext, 1, BAD_FILENO_ERRTEXT);
    return;
  }
  if (vf->state == sql_vf_state_failed || !writing_direction(vf)) return;
  // A null record is accepted with length 0, which in a text file writes an empty line.
  if (record == nullptr && length > 0) {
    sql06_report(result, errtext, 1, ILL_REC_LEN_ERRTEXT);
    return;
  }
  sql06_write_record(vf, record, length, result, errtext);
  raise_file_size(vf);
}
