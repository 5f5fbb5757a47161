// The design context's byte format (see context_record.h): the writer that
// builds a buffer chunk by chunk and field by field, the reader that checks
// every chunk, text, count and location before it believes it, the hex
// coding of the hidden field, and the hidden field itself.
#include <cstdlib>
#include <cstring>

#include "gateway/base/entries.h"
#include "gateway/base/form_decode.h"
#include "gateway/base/format.h"
#include "gateway/base/html.h"
#include "gateway/forms/context_record.h"
#include "gateway/forms/form_location.h"

namespace {

// ---- Fields --------------------------------------------------------------------------

void put_u32(unsigned char* p, uint32_t v) {
  // Stores the low byte first whatever the host's byte order, so 0x01020304 becomes 04 03 02 01.
  // Working byte by byte also means p needs no alignment, which matters because chunks can start
  // at any offset in a buffer.
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}
// Negative values travel as their two's complement bits, so -1 is written as FF FF FF FF and
// get_i32 turns it back.
void put_i32(unsigned char* p, int32_t v) { put_u32(p, static_cast<uint32_t>(v)); }
uint32_t get_u32(const unsigned char* p) {
  // Each byte is widened to uint32_t before the shift. Left as a promoted int, a top byte of 0x80
  // or more shifted by 24 would reach the sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
int32_t get_i32(const unsigned char* p) { return static_cast<int32_t>(get_u32(p)); }

// A text field of `units` units: the text, zero-filled behind it (the
// in-memory fields are terminated within their size).
void put_text(unsigned char* p, size_t units, const UCString* text) {
  // Clearing the whole field first supplies both the terminator and the zeros behind the text, so
  // no stale memory ends up in the buffer.
  std::memset(p, 0, 2 * units);
  size_t n = uc_strlen(text);
  // A longer text is cut so that the last unit stays zero: a field of 33 units keeps at most 32.
  // The subtraction needs units to be at least 1. get_text then finds a terminator in whatever
  // this function wrote.
  if (n > units - 1) n = units - 1;
  std::memcpy(p, text, 2 * n);
}

// The position of the first zero unit among `units` units, or `units`.
size_t terminator(const unsigned char* p, size_t units) {
  size_t i = 0;
  while (i < units && (p[2 * i] != 0 || p[2 * i + 1] != 0)) ++i;
  return i;
}

// Reads a text field that must be terminated within its units; the field
// gets the text and zeros behind it.
bool get_text(const unsigned char* p, size_t units, UCString* field) {
  // The search stops at the field's end, so a field without a zero unit is refused rather than
  // cut. The field is left untouched in that case. Bytes behind the terminator are ignored and
  // come out as zeros.
  const size_t n = terminator(p, units);
  if (n >= units) return false;
  std::memset(field, 0, 2 * units);
  std::memcpy(field, p, 2 * n);
  return true;
}

// ---- Chunk offsets -----------------------------------------------------------------

namespace parse_chunk {
constexpr size_t kBodyStartOffset = 0, kBodyStartLength = 4, kBodyEndOffset = 8,
                 kBodyEndLength = 12, kActionOffset = 16, kActionLength = 20;
}
namespace tag_chunk {
// Bytes 12 to 19 and 24 to 27 of the chunk belong to no field. add_tag leaves them zero and
// read_tags does not look at them.
constexpr size_t kOffset = 0, kLength = 4, kCommand = 8, kTextLength = 20, kEntryCount = 28;
}
namespace table_chunk {
constexpr size_t kActionOffset = 0, kActionLength = 4, kName = 8, kComment = 46,
                 kColumnCount = 112;
}
namespace column_chunk {
constexpr size_t kName = 0, kTypeNo = 40, kLength = 44, kDecimals = 48, kTrueValue = 52,
                 kFieldName = 118, kFieldOffset = 184, kFieldLength = 188;
}
namespace login_chunk {
constexpr size_t kNode = 0, kDb = 34, kUser = 68, kPassword = 102;
}
// These checks tie the hand-written offsets to the unit counts in the header. A comment field of
// 33 units takes 66 bytes, so 118 + 66 gives 184 here and 46 + 66 gives 112 below. Changing a unit
// count without moving the offsets stops the build instead of letting fields overlap.
static_assert(column_chunk::kFieldName + 2 * kCtxCommentUnits == column_chunk::kFieldOffset);
static_assert(table_chunk::kComment + 2 * kCtxCommentUnits == table_chunk::kColumnCount);
static_assert(login_chunk::kPassword + 2 * kCtxLoginUnits == kCtxLoginChunk);

// ---- Writing -----------------------------------------------------------------------

bool add(ContextBuffer** buffer, uint32_t length, const void* bytes) {
  return Add2Buf(buffer, length, bytes) != 0;
}

bool add_absent(ContextBuffer** buffer) {
  // An absent part still takes its place in the sequence, because the reader knows parts only by
  // their order. The four zero bytes are what ChunkReader::next takes as absent when called with
  // `optional`.
  const unsigned char zero[kCtxAbsentChunk] = {0, 0, 0, 0};
  return add(buffer, sizeof zero, zero);
}

bool add_text(ContextBuffer** buffer, const UCString* text) {
  if (text == nullptr) return add_absent(buffer);
  // The terminator travels with the text, which keeps present texts distinct from the absent mark.
  // An empty text is 2 bytes long, and "A" is the 4 bytes 41 00 00 00, which do not read as 0.
  const size_t bytes = 2 * (uc_strlen(text) + 1);
  if (bytes > UINT32_MAX) return false;
  return add(buffer, static_cast<uint32_t>(bytes), text);
}

bool add_parse(ContextBuffer** buffer, const ParseInfo* info) {
  if (info == nullptr) return add_absent(buffer);
  unsigned char c[kCtxParseChunk] = {};
  using namespace parse_chunk;
  put_i32(c + kBodyStartOffset, info->body_start_offset);
  put_i32(c + kBodyStartLength, info->body_start_length);
  put_i32(c + kBodyEndOffset, info->body_end_offset);
  put_i32(c + kBodyEndLength, info->body_end_length);
  put_i32(c + kActionOffset, info->action_offset);
  put_i32(c + kActionLength, info->action_length);
  return add(buffer, sizeof c, c);
}

bool add_tag(ContextBuffer** buffer, const GenPgInfo& tag) {
  unsigned char c[kCtxTagChunk] = {};
  using namespace tag_chunk;
  put_i32(c + kOffset, tag.offset);
  put_i32(c + kLength, tag.length);
  put_i32(c + kCommand, tag.command);
  put_i32(c + kTextLength, tag.text_length);
  // The count is written, but read_tags sets it to 0 on the way back because the entries are not
  // in the buffer.
  put_u32(c + kEntryCount, tag.entry_count);
  return add(buffer, sizeof c, c);
}

bool add_table(ContextBuffer** buffer, const DdlInfo* table) {
  if (table == nullptr) return add_absent(buffer);
  unsigned char c[kCtxTableChunk] = {};
  using namespace table_chunk;
  put_i32(c + kActionOffset, table->action_offset);
  put_i32(c + kActionLength, table->action_length);
  put_text(c + kName, kCtxTableNameUnits, table->table_name);
  put_text(c + kComment, kCtxCommentUnits, table->comment);
  // The count goes into the table's own chunk, ahead of the column chunks. `columns` must hold at
  // least column_count elements, and read_table expects exactly that many chunks to follow.
  put_u32(c + kColumnCount, table->column_count);
  if (!add(buffer, sizeof c, c)) return false;
  for (uint32_t m = 0; m < table->column_count; ++m) {
    const DdlField& f = table->columns[m];
    unsigned char k[kCtxColumnChunk] = {};
    using namespace column_chunk;
    // The table_chunk names are still in scope here, so an unqualified kName would be ambiguous.
    put_text(k + column_chunk::kName, kCtxColumnNameUnits, f.name);
    put_i32(k + kTypeNo, f.type_no);
    put_i32(k + column_chunk::kLength, f.length);
    put_i32(k + kDecimals, f.decimals);
    put_text(k + kTrueValue, kCtxCommentUnits, f.true_value);
    put_text(k + kFieldName, kCtxCommentUnits, f.field_name);
    put_i32(k + kFieldOffset, f.field_offset);
    put_i32(k + kFieldLength, f.field_length);
    if (!add(buffer, sizeof k, k)) return false;
  }
  return true;
}

bool add_login(ContextBuffer** buffer, const ConnectParms* login) {
  if (login == nullptr) return add_absent(buffer);
  unsigned char c[kCtxLoginChunk] = {};
  using namespace login_chunk;
  put_text(c + kNode, kCtxLoginUnits, login->servernode);
  put_text(c + kDb, kCtxLoginUnits, login->serverdb);
  put_text(c + kUser, kCtxLoginUnits, login->user);
  put_text(c + kPassword, kCtxLoginUnits, login->password);
  // The result is kept so that the stack copy of the password can be wiped on success and failure
  // alike. explicit_bzero is used because the compiler may drop a plain memset on an array that is
  // not read again.
  const bool ok = add(buffer, sizeof c, c);
  explicit_bzero(c, sizeof c);
  return ok;
}

// ---- Reading -------------------------------------------------------------------------

// Walks the chunks of a buffer whose total word has been checked against
// its size.
struct ChunkReader {
  const unsigned char* bytes;
  uint32_t total;
  // Starts behind the 4-byte total word. From here on `at` stays between 4 and `total`, which
  // needs a total of at least 4; both users of the reader check that before the first call to
  // next.
  uint32_t at = 4;
  bool no_memory = false;  // a part could not be allocated

  // Notes a failed allocation; false.
  bool out_of_memory() {
    no_memory = true;
    return false;
  }

  // Cannot wrap, because next moves `at` only after checking that the whole chunk fits.
  uint32_t left() const { return total - at; }

  // The next chunk: its bytes and length, or NULL for an absent part (a
  // chunk of length 0, or with `optional` one of length 4 holding 0).
  bool next(bool optional, const unsigned char** chunk, uint32_t* length) {
    if (left() < 4) return false;
    const uint32_t n = get_u32(bytes + at);
    // The length is compared with what is left instead of being added to `at`, so a huge length
    // cannot wrap past the check. With total 10 and `at` 4, 6 bytes are left and a chunk may hold
    // at most 2; accepting it moves `at` to 10.
    if (n > left() - 4) return false;
    const unsigned char* p = bytes + at + 4;
    at += 4 + n;
    // The content is looked at only when the length is 4, so the read stays inside the chunk.
    // Without `optional`, four zero bytes are ordinary data, as in a count chunk holding 0.
    const bool absent = n == 0 || (optional && n == kCtxAbsentChunk && get_u32(p) == 0);
    *chunk = absent ? nullptr : p;
    *length = absent ? 0 : n;
    return true;
  }
  // The next chunk, present and of exactly `size` bytes.
  bool fixed(uint32_t size, const unsigned char** chunk) {
    uint32_t n = 0;
    // Passing false for `optional` lets a tag count of 0 come through as a present chunk. A chunk
    // of length 0 is still absent and fails here.
    return next(false, chunk, &n) && *chunk != nullptr && n == size;
  }
  // The next chunk, absent or of exactly `size` bytes.
  bool optional_fixed(uint32_t size, const unsigned char** chunk) {
    uint32_t n = 0;
    // On success with a NULL chunk the caller leaves its part unset; a chunk of another size is a
    // fault.
    return next(true, chunk, &n) && (*chunk == nullptr || n == size);
  }
};

// A text chunk: even, ended by its only zero unit.
bool read_text(ChunkReader* r, UCString** text) {
  const unsigned char* p = nullptr;
  uint32_t n = 0;
  if (!r->next(true, &p, &n)) return false;
  // An absent text leaves *text as it was, which is NULL in a newly created context, and counts as
  // success.
  if (p == nullptr) return true;
  // The first zero unit must be the last one. A chunk of 6 bytes holding two characters and a zero
  // passes, since terminator gives 2 and 6 / 2 - 1 is 2. An odd length, a missing terminator or a
  // zero in the middle fails.
  if (n % 2 != 0 || terminator(p, n / 2) != n / 2 - 1) return false;
  *text = static_cast<UCString*>(std::malloc(n));
  if (*text == nullptr) return r->out_of_memory();
  std::memcpy(*text, p, n);
  return true;
}

bool read_parse(ChunkReader* r, ParseInfo** info) {
  const unsigned char* c = nullptr;
  if (!r->optional_fixed(kCtxParseChunk, &c)) return false;
  if (c == nullptr) return true;
  *info = static_cast<ParseInfo*>(std::calloc(1, sizeof(ParseInfo)));
  if (*info == nullptr) return r->out_of_memory();
  using namespace parse_chunk;
  (*info)->body_start_offset = get_i32(c + kBodyStartOffset);
  (*info)->body_start_length = get_i32(c + kBodyStartLength);
  (*info)->body_end_offset = get_i32(c + kBodyEndOffset);
  (*info)->body_end_length = get_i32(c + kBodyEndLength);
  (*info)->action_offset = get_i32(c + kActionOffset);
  (*info)->action_length = get_i32(c + kActionLength);
  return true;
}

bool read_tags(ChunkReader* r, Context* ctx) {
  const unsigned char* c = nullptr;
  if (!r->fixed(kCtxCountChunk, &c)) return false;
  const uint32_t count = get_u32(c);
  if (count == 0) return true;
  // Each tag needs a length word and a full chunk, so a count the remaining bytes cannot hold is
  // refused before calloc. A few bytes of input therefore cannot ask for a huge array.
  if (count > r->left() / (4 + kCtxTagChunk)) return false;
  ctx->tags = static_cast<GenPgInfo*>(std::calloc(count, sizeof(GenPgInfo)));
  if (ctx->tags == nullptr) return r->out_of_memory();
  // Set only once the array exists, so the count does not describe memory that was not allocated.
  // If a later tag fails, the remaining elements stay zeroed by calloc.
  ctx->tag_count = count;
  for (uint32_t i = 0; i < count; ++i) {
    if (!r->fixed(kCtxTagChunk, &c)) return false;
    using namespace tag_chunk;
    GenPgInfo& t = ctx->tags[i];
    t.offset = get_i32(c + kOffset);
    t.length = get_i32(c + kLength);
    t.command = get_i32(c + kCommand);
    t.text_length = get_i32(c + kTextLength);
    t.entry_count = 0;  // the entries themselves do not travel
  }
  return true;
}

bool read_table(ChunkReader* r, DdlInfo** out) {
  const unsigned char* c = nullptr;
  if (!r->optional_fixed(kCtxTableChunk, &c)) return false;
  if (c == nullptr) return true;
  auto* table = static_cast<DdlInfo*>(std::calloc(1, sizeof(DdlInfo)));
  if (table == nullptr) return r->out_of_memory();
  *out = table;
  {
    using namespace table_chunk;
    // The block around this part ends the table_chunk names before the column loop, where kName
    // has to mean the column's.
    table->action_offset = get_i32(c + kActionOffset);
    table->action_length = get_i32(c + kActionLength);
    if (!get_text(c + kName, kCtxTableNameUnits, table->table_name) ||
        !get_text(c + kComment, kCtxCommentUnits, table->comment)) {
      return false;
    }
    const uint32_t count = get_u32(c + kColumnCount);
    // Limits the count both by the table maximum and by the bytes left, before anything is
    // allocated for it.
    if (count > kDdlMaxColumns || count > r->left() / (4 + kCtxColumnChunk)) return false;
    // A table without columns is valid and keeps a NULL `columns` with a count of 0.
    if (count == 0) return true;
    table->columns = static_cast<DdlField*>(std::calloc(count, sizeof(DdlField)));
    if (table->columns == nullptr) return r->out_of_memory();
    table->column_count = count;
  }
  for (uint32_t m = 0; m < table->column_count; ++m) {
    if (!r->fixed(kCtxColumnChunk, &c)) return false;
    using namespace column_chunk;
    DdlField& f = table->columns[m];
    f.type_no = get_i32(c + kTypeNo);
    f.length = get_i32(c + kLength);
    f.decimals = get_i32(c + kDecimals);
    f.field_offset = get_i32(c + kFieldOffset);
    f.field_length = get_i32(c + kFieldLength);
    // Type numbers start at 1, so 0 is refused along with negative values and those above the type
    // count.
    if (f.type_no < 1 || f.type_no > static_cast<int32_t>(kDdlTypeCount)) return false;
    if (!get_text(c + kName, kCtxColumnNameUnits, f.name) ||
        !get_text(c + kTrueValue, kCtxCommentUnits, f.true_value) ||
        !get_text(c + kFieldName, kCtxCommentUnits, f.field_name)) {
      return false;
    }
  }
  return true;
}

bool read_login(ChunkReader* r, ConnectParms** out) {
  const unsigned char* c = nullptr;
  if (!r->optional_fixed(kCtxLoginChunk, &c)) return false;
  if (c == nullptr) return true;
  *out = static_cast<ConnectParms*>(std::calloc(1, sizeof(ConnectParms)));
  // *out already belongs to the context at this point, so if one of the texts below is
  // unterminated the partly filled struct is released with the context.
  if (*out == nullptr) return r->out_of_memory();
  using namespace login_chunk;
  return get_text(c + kNode, kCtxLoginUnits, (*out)->servernode) &&
         get_text(c + kDb, kCtxLoginUnits, (*out)->serverdb) &&
         get_text(c + kUser, kCtxLoginUnits, (*out)->user) &&
         get_text(c + kPassword, kCtxLoginUnits, (*out)->password);
}

// Every location of the context inside its form text.
bool locations_inside(const Context* ctx) {
  // Without a form text the length is 0, and the locations are then checked against an empty text.
  // The length is taken once because uc_strlen has to walk the whole text.
  const uint64_t chars = ctx->form != nullptr ? uc_strlen(ctx->form) : 0;
  if (const ParseInfo* p = ctx->parse) {
    if (!LocationInText(p->body_start_offset, p->body_start_length, chars) ||
        !LocationInText(p->body_end_offset, p->body_end_length, chars) ||
        !LocationInText(p->action_offset, p->action_length, chars)) {
      return false;
    }
  }
  for (uint32_t i = 0; i < ctx->tag_count; ++i) {
    if (!LocationInText(ctx->tags[i].offset, ctx->tags[i].length, chars)) return false;
  }
  if (const DdlInfo* t = ctx->table) {
    if (!LocationInText(t->action_offset, t->action_length, chars)) return false;
    for (uint32_t m = 0; m < t->column_count; ++m) {
      if (!LocationInText(t->columns[m].field_offset, t->columns[m].field_length, chars))
        return false;
    }
  }
  return true;
}

bool is_upper_hex(unsigned unit) {
  // Lower-case digits are refused, so "4a" does not pass where "4A" does.
  return (unit >= '0' && unit <= '9') || (unit >= 'A' && unit <= 'F');
}

// Reads the whole buffer of `size` bytes (its total word must be exactly
// that) into the context; false at the first fault, with r->no_memory set
// when it was an allocation (the context then holds what was read so far,
// for its owner to free).
bool read_context(ChunkReader* r, Context* ctx) {
  // The order of the reads must match the order in which Context2Buf adds the parts: form, form
  // name, parse info, tags, table, login. Chunks carry no type, so a part added or moved on one
  // side has to change on the other too.
  if (!read_text(r, &ctx->form) || !read_text(r, &ctx->form_name)) return false;
  if (ctx->form_name != nullptr && !uc_IsFormFileName(ctx->form_name)) return false;
  // Nothing may follow the login chunk. The locations come last because they can be judged only
  // with the form text, the tags and the table all read.
  return read_parse(r, &ctx->parse) && read_tags(r, ctx) && read_table(r, &ctx->table) &&
         read_login(r, &ctx->login) && r->left() == 0 && locations_inside(ctx);
}

}  // namespace

uint32_t Add2Buf(ContextBuffer** buffer, uint32_t length, const void* bytes) {
  // A NULL buffer starts as just its total word. Adding 6 bytes to it gives 14: the length word at
  // offset 4, the data from 8 to 13, and 14 in the total word, which is also where the next chunk
  // begins.
  const uint32_t total = *buffer == nullptr ? 4 : get_u32(*buffer);
  if (length > UINT32_MAX - 4 - total) return 0;
  const uint32_t grown = total + 4 + length;
  // On failure realloc leaves the old block valid and *buffer still points to it, so the caller
  // keeps ownership and must free it. On success the block may have moved, so `bytes` must not
  // point into the buffer and older copies of the pointer are dead.
  auto* b = static_cast<ContextBuffer*>(std::realloc(*buffer, grown));
  if (b == nullptr) return 0;
  put_u32(b + total, length);
  if (bytes != nullptr)
    std::memcpy(b + total + 4, bytes, length);
  else
    std::memset(b + total + 4, 0, length);
  // Written last, over the old total, so the word again covers the length word and data just
  // added.
  put_u32(b, grown);
  *buffer = b;
  return grown;
}

int FromBuf(const ContextBuffer* buffer, size_t size, uint32_t n, int optional,
            unsigned char** part, uint32_t* length) {
  *part = nullptr;
  *length = 0;
  // Parts are numbered from 1. *part and *length are already cleared, so the caller gets NULL and
  // 0 with every error return.
  if (buffer == nullptr || size < 4 || n == 0) return kChunkInconsistent;
  const uint32_t total = get_u32(buffer);
  // The buffer may be larger than its total word says; the bytes behind the total are ignored.
  // Buf2Context is stricter and wants the two to be equal.
  if (total < 4 || total > size) return kChunkInconsistent;
  ChunkReader r{buffer, total};
  const unsigned char* chunk = nullptr;
  uint32_t bytes = 0;
  for (uint32_t i = 1; i <= n; ++i) {
    // The absent mark is interpreted only for the part asked for. The chunks before it are just
    // stepped over, whatever they hold.
    if (!r.next(i == n && optional, &chunk, &bytes)) return kChunkInconsistent;
  }
  // An absent part is a success with *part left NULL, so callers must test the pointer as well as
  // the result.
  if (chunk == nullptr) return kChunkRead;
  *part = static_cast<unsigned char*>(std::malloc(bytes));
  // The copy is the caller's to free and does not depend on the buffer staying alive.
  if (*part == nullptr) return kChunkNoMemory;
  std::memcpy(*part, chunk, bytes);
  *length = bytes;
  return kChunkRead;
}

int Encode(const unsigned char* bytes, uint32_t length, char** hex, size_t errmax,
           UCString* errbuf) {
  *hex = nullptr;
  // Hex takes two digits for each byte, so a greater length would not fit its digit count into 32
  // bits.
  if (length > UINT32_MAX / 2) {
    uc_sprintfmax(errmax, errbuf, "%s", kMallocFailed);
    return 0;
  }
  const uint32_t digits = cu_CodedFormVarLength(bytes, length);
  // The sum is done in size_t so that the room for the terminator cannot wrap a 32-bit digit
  // count.
  char* text = static_cast<char*>(std::malloc(size_t{digits} + 1));
  if (text == nullptr) {
    uc_sprintfmax(errmax, errbuf, "%s", kMallocFailed);
    return 0;
  }
  // Each call yields one digit and gets the whole byte array, with i counting digits rather than
  // bytes. The terminator is added separately below.
  for (uint32_t i = 0; i < digits; ++i) cu_CodedFormVar(i, bytes, length, &text[i]);
  text[digits] = '\0';
  *hex = text;
  return 1;
}

int Decode(const UCString* hex, uint32_t* length, unsigned char** bytes, size_t errmax,
           UCString* errbuf) {
  *length = 0;
  *bytes = nullptr;
  const size_t digits = hex != nullptr ? uc_strlen(hex) : 0;
  if (digits / 2 > UINT32_MAX) {
    uc_sprintfmax(errmax, errbuf, "%s", kMallocFailed);
    return 0;
  }
  // An odd last digit is dropped: 7 digits give 3 bytes. Decode does not report that or check the
  // digits, so Buf2Context tests both beforehand.
  const uint32_t n = static_cast<uint32_t>(digits / 2);
  // At least one byte is requested, because malloc(0) may return NULL and that would look like a
  // failed allocation. Empty input thus gives length 0 and a pointer the caller still has to free.
  auto* out = static_cast<unsigned char*>(std::malloc(n > 0 ? n : 1));
  if (out == nullptr) {
    uc_sprintfmax(errmax, errbuf, "%s", kMallocFailed);
    return 0;
  }
  for (uint32_t i = 0; i < n; ++i)
    cu_DecodedUcFormVar(i, hex, static_cast<uint32_t>(digits), &out[i]);
  *length = n;
  *bytes = out;
  return 1;
}

uint32_t Context2Buf(const Context* context, ContextBuffer** buffer) {
  ContextBuffer* b = nullptr;
  // The && chain stops at the first part that fails. `b` keeps what was built until then, since
  // Add2Buf does not free it on failure.
  const bool ok = add_text(&b, context->form) && add_text(&b, context->form_name) &&
                  add_parse(&b, context->parse) && [&] {
                    unsigned char count[kCtxCountChunk];
                    // The tag count gets a chunk of its own even when it is 0, as read_tags
                    // requires it to be present.
                    put_u32(count, context->tag_count);
                    if (!add(&b, sizeof count, count)) return false;
                    for (uint32_t i = 0; i < context->tag_count; ++i)
                      if (!add_tag(&b, context->tags[i])) return false;
                    return true;
                  }() && add_table(&b, context->table) && add_login(&b, context->login);
  if (!ok) {
    std::free(b);
    *buffer = nullptr;
    return 0;
  }
  *buffer = b;
  // The total word doubles as the size of the block, which the caller frees. It cannot be 0 here,
  // so 0 is free to mean failure.
  return get_u32(b);
}

int Context2Html(OutputHandle* fh, const Context* context, size_t errmax, UCString* errbuf) {
  ContextBuffer* buffer = nullptr;
  const uint32_t total = Context2Buf(context, &buffer);
  if (total == 0) {
    uc_sprintfmax(errmax, errbuf, "%s", kMallocFailed);
    return 0;
  }
  char* hex = nullptr;
  const int encoded = Encode(buffer, total, &hex, errmax, errbuf);
  // The buffer holds the login with its password, so it is wiped before it is freed, and before
  // the result of Encode is tested so that both outcomes are covered.
  explicit_bzero(buffer, total);
  std::free(buffer);
  if (!encoded) return 0;
  html_ascInputTextHidden(fh, "Context", hex);
  uc_fhprintf(fh, "\n<!-- buflg:%ld -->\n", total);
  std::free(hex);
  return 1;
}

int Buf2Context(Context** context, const UCString* hex, size_t errmax, UCString* errbuf) {
  *context = nullptr;
  Context* ctx = nullptr;
  if (!ContextCreate(&ctx, errmax, errbuf)) return 0;
  const size_t digits = hex != nullptr ? uc_strlen(hex) : 0;
  // An odd digit count is refused here, since Decode would silently drop the last digit. A NULL or
  // empty field passes this test and fails later on its size.
  bool digits_ok = digits % 2 == 0;
  for (size_t i = 0; digits_ok && i < digits; ++i)
    digits_ok = hex[2 * i + 1] == 0 && is_upper_hex(hex[2 * i]);
  // These defaults matter when the digits are bad: Decode is then skipped, and the reader and the
  // cleanup below see a size of 0 and a NULL pointer.
  uint32_t size = 0;
  unsigned char* bytes = nullptr;
  if (digits_ok && !Decode(hex, &size, &bytes, errmax, errbuf)) {
    ContextDelete(ctx);
    return 0;
  }
  ChunkReader r{bytes, size};
  // The order of the tests matters. The size is checked before get_u32 reads four bytes, and the
  // total must match before the reader relies on it. A field of 8 digits holding only the total
  // word 4 gets this far but fails in read_context, where the first chunk is missing.
  const bool ok = digits_ok && size >= 4 && get_u32(bytes) == size && read_context(&r, ctx);
  // The decoded bytes can include the login's password, so they are wiped whether or not reading
  // succeeded.
  if (bytes != nullptr) explicit_bzero(bytes, size);
  std::free(bytes);
  if (!ok) {
    // read_context may have stopped halfway, so the context is dropped whole and *context stays
    // NULL. r.no_memory separates a failed allocation from faulty content, which get different
    // messages.
    ContextDelete(ctx);
    uc_sprintfmax(errmax, errbuf, "%s", r.no_memory ? kMallocFailed : kContextConsistencyError);
    return 0;
  }
  *context = ctx;
  return 1;
}
