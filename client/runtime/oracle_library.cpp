// The library routines of the ORACLE and ZEPHY modes: the sqlxd made and
// freed, length words and type codes, blank-padded values, the message of
// the last error, and the records of sqccatb.
#include "client/runtime/oracle_library.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "client/rte/memory.h"
#include "client/runtime/foreign_descriptors.h"

namespace {

// The length excludes the closing zero byte, and the assertion stops the build if text and number
// drift apart.
constexpr char no_message[] = "SQLGLM - MESSAGE NOT AVAILABLE";
constexpr int32_t message_max = 30;
static_assert(sizeof no_message - 1 == message_max);

// Room for n elements of T at *offset, aligned for T; the offset moves
// behind them.
template <typename T>
size_t place(size_t* offset, int32_t n) {
  // Rounds up to the next multiple of the alignment: offset 13 with alignment 8 gives (13 + 7) / 8
  // * 8 = 16.
  const size_t at = (*offset + alignof(T) - 1) / alignof(T) * alignof(T);
  *offset = at + sizeof(T) * static_cast<size_t>(n);
  return at;
}

template <typename T>
T* at(unsigned char* block, size_t offset) {
  return reinterpret_cast<T*>(block + offset);
}

// Text longer than the field is cut, shorter text is padded with blanks, and null gives a blank
// field. No zero byte is written.
void blank_copy(unsigned char* field, size_t width, const char* text) {
  std::memset(field, ' ', width);
  if (text != nullptr) std::memcpy(field, text, strnlen(text, width));
}

}  // namespace

// Makes a sqlxd with all its arrays and name buffers in one block, to be released with sqlclu. The
// result is null for arguments out of range or when memory is refused.
sqlxdtype* sqlald(int32_t count, int32_t name_max, int32_t indicator_name_max) {
  // The name maxima are stored as int16_t below, hence the upper bound.
  if (count < 0 || count > sqlxd_entries_max || name_max < 0 || name_max > INT16_MAX ||
      indicator_name_max < 0 || indicator_name_max > INT16_MAX) {
    return nullptr;
  }
  // The layout is computed first, starting behind the struct itself; size ends as the total to
  // allocate, and the offsets become pointers once the block exists.
  size_t size = sizeof(sqlxdtype);
  const size_t values = place<void*>(&size, count);
  const size_t indicators = place<int16_t*>(&size, count);
  const size_t names = place<char*>(&size, count);
  const size_t indicator_names = place<char*>(&size, count);
  const size_t lengths = place<int32_t>(&size, count);
  const size_t types = place<int16_t>(&size, count);
  const size_t name_maxima = place<int16_t>(&size, count);
  const size_t name_lengths = place<int16_t>(&size, count);
  const size_t indicator_name_maxima = place<int16_t>(&size, count);
  const size_t indicator_name_lengths = place<int16_t>(&size, count);
  const size_t name_buffers = place<char>(&size, count * name_max);
  const size_t indicator_name_buffers = place<char>(&size, count * indicator_name_max);

  void* memory = nullptr;
  uint8_t ok = 0;
  sqlallocat(static_cast<uint32_t>(size), &memory, &ok);
  if (ok != 1 || memory == nullptr) return nullptr;
  auto* block = static_cast<unsigned char*>(memory);
  // Clearing the block sets the lengths, types and name lengths to zero, which the loop below does
  // not do.
  std::memset(block, 0, size);
  // The struct has to be constructed before its fields are set, as constructing it later would
  // wipe them.
  auto* xd = new (block) sqlxdtype{};
  std::memcpy(xd->head.sqldaid, sqlda_id, sizeof xd->head.sqldaid);
  xd->head.sqlmax = count;
  xd->count = count;
  xd->values = at<void*>(block, values);
  xd->indicators = at<int16_t*>(block, indicators);
  xd->names = at<char*>(block, names);
  xd->indicator_names = at<char*>(block, indicator_names);
  xd->lengths = at<int32_t>(block, lengths);
  xd->types = at<int16_t>(block, types);
  xd->name_max = at<int16_t>(block, name_maxima);
  xd->name_lengths = at<int16_t>(block, name_lengths);
  xd->indicator_name_max = at<int16_t>(block, indicator_name_maxima);
  xd->indicator_name_lengths = at<int16_t>(block, indicator_name_lengths);
  for (int32_t i = 0; i < count; ++i) {
    // Value and indicator addresses are the caller's to supply; until then oracle_field and
    // sqlblnk see null and use no storage.
    xd->values[i] = nullptr;
    xd->indicators[i] = nullptr;
    // Name buffers follow one another without a gap: with a maximum of 30, entry 2 starts 60 bytes
    // into the area.
    xd->names[i] = at<char>(block, name_buffers + static_cast<size_t>(i) * name_max);
    xd->indicator_names[i] =
        at<char>(block, indicator_name_buffers + static_cast<size_t>(i) * indicator_name_max);
    xd->name_max[i] = static_cast<int16_t>(name_max);
    xd->indicator_name_max[i] = static_cast<int16_t>(indicator_name_max);
  }
  return xd;
}

void sqlclu(sqlxdtype* sqlxd) {
  if (sqlxd == nullptr) return;
  // The struct was built by placement new, so its destructor is called by hand before the memory
  // goes. The arrays and name buffers lie in the same block and end with it.
  sqlxd->~sqlxdtype();
  sqlfree(sqlxd);
}

// The low byte is signed, so 2562 gives precision 10 and scale 2, while 2814 (10 * 256 + 254)
// gives precision 10 and scale -2.
void sqlprc(int32_t length, int32_t* precision, int32_t* scale) {
  *precision = length >> 8;
  *scale = static_cast<int8_t>(length & 0xFF);
}

void sqlnul(int16_t type, int16_t* plain, int32_t* null_allowed) {
  // The bits are tested unsigned so that sign extension of a negative type cannot disturb the
  // mask.
  const auto bits = static_cast<uint16_t>(type);
  *plain = static_cast<int16_t>(bits & ~oracle_null_bit);
  *null_allowed = (bits & oracle_null_bit) != 0 ? 1 : 0;
}

// Blanks out each VARCHAR2 value from its first zero byte to its full length, in the given number
// of rows.
void sqlblnk(sqlxdtype* sqlxd, int32_t rows) {
  if (sqlxd == nullptr || sqlxd->values == nullptr || sqlxd->types == nullptr ||
      sqlxd->lengths == nullptr) {
    return;
  }
  const int32_t entries = sqlxd_capacity(sqlxd);
  for (int32_t i = 0; i < entries; ++i) {
    int16_t type = 0;
    int32_t nullable = 0;
    sqlnul(sqlxd->types[i], &type, &nullable);
    const int32_t length = sqlxd->lengths[i];
    auto* value = static_cast<unsigned char*>(sqlxd->values[i]);
    // The type is compared after sqlnul removed the null bit, so nullable columns are treated too.
    if (type != 1 || length <= 0 || value == nullptr) continue;
    for (int32_t row = 0; row < rows; ++row) {
      // Rows lie length bytes apart, the same step oracle_field uses for this type.
      unsigned char* v = value + static_cast<ptrdiff_t>(row) * length;
      const void* zero = std::memchr(v, 0, static_cast<size_t>(length));
      if (zero == nullptr) continue;
      const auto from = static_cast<const unsigned char*>(zero) - v;
      // Whatever stood behind the zero byte is overwritten as well: with length 6, "ab", a zero
      // byte and "xyz" become "ab" and four blanks.
      std::memset(v + from, ' ', static_cast<size_t>(length - from));
    }
  }
}

// Copies as much of the fixed text as fits and adds no zero byte, so the caller needs length: a
// size of 10 gives "SQLGLM - M", a negative size nothing.
void sqlglm(char* buffer, const int32_t* size, int32_t* length) {
  const int32_t n = std::clamp(*size, 0, message_max);
  std::memcpy(buffer, no_message, static_cast<size_t>(n));
  *length = n;
}

void sqccatb(unsigned char* records, int32_t count, int32_t number, int16_t first,
             int16_t second, const char* name, const char* text) {
  // Records are numbered from 1; a number outside 1 to count leaves the array unchanged.
  if (records == nullptr || number < 1 || number > count) return;
  unsigned char* r = records + static_cast<ptrdiff_t>(number - 1) * sqccatb_record_size;
  blank_copy(r, 18, name);
  // The numbers are copied bytewise, as the record address need not be aligned for int16_t.
  std::memcpy(r + 18, &first, sizeof first);
  blank_copy(r + 20, 64, text);
  // The text ends at byte 83 and this number starts at 86, so bytes 84 and 85 keep their old
  // content.
  std::memcpy(r + 86, &second, sizeof second);
}
