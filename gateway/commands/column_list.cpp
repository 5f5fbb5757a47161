// The column list of an open query result (see column_list.h).
#include "gateway/commands/column_list.h"

#include <cstdlib>
#include <cstring>

#include "gateway/base/entries.h"
#include "gateway/db/result.h"

namespace {

// A piece of a value: at most 4100 characters, an odd number of characters
// as a binary value read as hexadecimal text needs.
constexpr uint32_t kPieceSize = 8202;

// Stored as the column's value when flags[0] is set after a read. AppendColValue is told to take
// one unit and writes its own terminator.
const UCString kNullShown[] = {'?', 0, 0, 0};
const UCString kLongShown[] = {'L', 0, 'O', 0, 'N', 0, 'G', 0, 0, 0};

void malloc_failed(uint16_t errmax, UCString* errbuf) {
  uc_ascstrcpymax(errmax, errbuf, kMallocFailed, nullptr);
}

// Reads the current column's value into the record.
bool read_value(Result* result, ColNameValue* column, UCString* piece, uint16_t errmax,
                UCString* errbuf) {
  // Sets the length to 0, so the pieces of this row do not follow those of the last one, and
  // provides a block if the column has none yet.
  if (!ClearColValue(column)) {
    malloc_failed(errmax, errbuf);
    return false;
  }
  // Such a column is not read at all; its value becomes the fixed text LONG.
  if (DbSqlFieldIsLong(result)) {
    if (AppendColValue(column, kLongShown, 4)) return true;
    malloc_failed(errmax, errbuf);
    return false;
  }
  int32_t flags[2] = {0, 0};
  // One pass reads one piece of the value and appends it, and flags[1] asks for another pass. The
  // same flags array is handed to every call for this value.
  do {
    int32_t length = 0;
    if (!DbSqlGetFieldText(result, kPieceSize, piece, &length, flags, errmax, errbuf)) return false;
    if (flags[0]) {
      if (AppendColValue(column, kNullShown, 1)) return true;
      malloc_failed(errmax, errbuf);
      return false;
    }
    // An empty piece adds nothing, and the value stays the empty text that ClearColValue left. The
    // length counts units, not bytes.
    if (length > 0 && !AppendColValue(column, piece, static_cast<uint32_t>(length))) {
      malloc_failed(errmax, errbuf);
      return false;
    }
  } while (flags[1]);
  return true;
}

}  // namespace

// Asks for column names from number 1 upwards until one is refused, and links a record for each in
// that order. The caller owns the list and releases it with ExitColNamesValues; on failure it is
// null.
int InitColNamesValues(Result* result, ColNameValue** list, uint16_t errmax, UCString* errbuf) {
  *list = nullptr;
  // Points to the link to be filled next, first the caller's head and then the last record's next,
  // so the first column needs no special case.
  ColNameValue** tail = list;
  for (int32_t n = 1;; ++n) {
    // Zeroed memory matters: next must be null to end the list, and a null value with capacity 0
    // tells AppendColValue to allocate.
    auto* column = static_cast<ColNameValue*>(std::calloc(1, sizeof(ColNameValue)));
    if (column == nullptr) {
      ExitColNamesValues(*list);
      *list = nullptr;
      malloc_failed(errmax, errbuf);
      return 0;
    }
    int32_t length = 0;
    // The first refusal ends the list; only a refused first column fails.
    if (!DbSqlGetColName(result, n, sizeof column->name, column->name, &length,
                         n == 1 ? errmax : 0, n == 1 ? errbuf : nullptr)) {
      // The refused record was never linked, so freeing it leaves the list intact.
      std::free(column);
      return n == 1 ? 0 : 1;
    }
    column->number = static_cast<uint32_t>(n);
    *tail = column;
    tail = &column->next;
  }
}

// Fills the records with one row, walking the list in step with the result, so the list must be in
// the column order of InitColNamesValues. After a failure, earlier columns already hold the new
// row while later ones keep what they had.
int GetColValues(Result* result, ColNameValue* list, uint16_t errmax, UCString* errbuf) {
  // One buffer serves all columns, as AppendColValue copies each piece out of it.
  UCString* piece = static_cast<UCString*>(std::malloc(kPieceSize));
  if (piece == nullptr) {
    malloc_failed(errmax, errbuf);
    return 0;
  }
  bool ok = true;
  for (ColNameValue* column = list; ok && column != nullptr; column = column->next) {
    // The row's fetch made the first column the current one.
    if (column != list && !DbSqlFetchField(result, errmax, errbuf)) {
      ok = false;
      break;
    }
    ok = read_value(result, column, piece, errmax, errbuf);
  }
  std::free(piece);
  return ok ? 1 : 0;
}

// The first column whose name matches without regard to case wins. The value returned still
// belongs to the list and can move or change at the next GetColValues. When no name matches, both
// outputs are left untouched.
int GetColValue(const UCString* name, const UCString** value, uint32_t* length,
                const ColNameValue* list) {
  for (const ColNameValue* column = list; column != nullptr; column = column->next) {
    if (uc_strcasecmp(column->name, name) == 0) {
      *value = column->value;
      *length = column->value != nullptr ? column->length : 0;
      return 1;
    }
  }
  return 0;
}

void ExitColNamesValues(ColNameValue* list) {
  while (list != nullptr) {
    // The link must be read before its record is freed.
    ColNameValue* next = list->next;
    std::free(list->value);
    std::free(list);
    list = next;
  }
}

int ClearColValue(ColNameValue* column) {
  column->length = 0;
  if (column->value != nullptr) {
    // The block and its capacity are kept, so later rows can reuse the memory.
    column->value[0] = column->value[1] = 0;
    return 1;
  }
  // Appending zero units allocates a block that holds just the terminator, so the value is not
  // null after success.
  return AppendColValue(column, UCNULL, 0);
}

int AppendColValue(ColNameValue* column, const UCString* text, uint32_t n) {
  // Length and n count units, while need and capacity count bytes. With 10 units present and 5 to
  // add, need is (10 + 5 + 1) * 2 = 32, and a new block gets 48.
  const size_t need = (static_cast<size_t>(column->length) + n + 1) * 2;
  // The capacity field has 32 bits, so a larger block could not be recorded.
  if (need > UINT32_MAX) return 0;
  if (column->value == nullptr || need > column->capacity) {
    // Grown by half again, so that a value read in many pieces is copied a
    // few times only.
    size_t grown = need + need / 2;
    if (grown > UINT32_MAX) grown = need;
    auto* block = static_cast<UCString*>(std::realloc(column->value, grown));
    // A failed realloc leaves the old block valid, and the record still points to it with its old
    // length and text.
    if (block == nullptr) return 0;
    column->value = block;
    column->capacity = static_cast<uint32_t>(grown);
  }
  // The text must not lie in the column's own value, since realloc may have moved that block and
  // memcpy does not allow overlap.
  std::memcpy(column->value + 2 * static_cast<size_t>(column->length), text, 2 * static_cast<size_t>(n));
  column->length += n;
  column->value[2 * static_cast<size_t>(column->length)] = 0;
  column->value[2 * static_cast<size_t>(column->length) + 1] = 0;
  return 1;
}
