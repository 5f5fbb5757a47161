// Result records and the query operations: opening, describing, moving over
// rows and columns, and reading each value in pieces (see result.h).
#include "gateway/db/result.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gateway/base/format.h"
#include "gateway/db/connection.h"
#include "gateway/db/list_links.h"
#include "gateway/db/odbc_calls.h"

namespace {

inline constexpr const char kNoResultOpen[] = "Internal Error : No Result Open";
inline constexpr const char kUnknownCreator[] = "Internal Error : Unknown Result Creator";
inline constexpr const char kBadColumnNumber[] = "Internal Error : Bad Column Number";
inline constexpr const char kRowsExceeded[] = "Internal Error : Specified Number Of Rows Exceeded";
inline constexpr const char kFieldBeforeRow[] =
    "Internal Error : Tried to DbSqlFetchField before DbSqlFetchRow";
inline constexpr const char kInvalidTextbuffer[] = "Internal Error : Invalid Textbuffer";
inline constexpr const char kInvalidTextbufferSize[] = "Internal Error : Invalid Textbuffer Size";
inline constexpr const char kInvalidBinarybuffer[] = "Internal Error : Invalid Binarybuffer";
inline constexpr const char kInvalidBinarybufferSize[] =
    "Internal Error : Invalid Binarybuffer Size";
inline constexpr const char kInvalidFlags[] = "Internal Error : Invalid Return Flags";
inline constexpr const char kEvenHexBuffer[] =
    "Internal Error : Even Buffer Length For Hexcode Data";
inline constexpr const char kBinaryLengthUnknown[] =
    "Internal Error : Could Not Determine Length Of Returned Binary Data";

// What the driver's codes of fetches and data reads answer beyond the
// common ones.
constexpr unsigned kReadTexts = kSqlTextStillExecuting | kSqlTextNoData;

void text_of(uint16_t errmax, UCString* errbuf, const char* text) {
  uc_ascstrcpymax(errmax, errbuf, text, nullptr);
}

// The common refusals of the query operations.
bool is_query(const Result* result, uint16_t errmax, UCString* errbuf) {
  if (result == nullptr) {
    text_of(errmax, errbuf, kNoResultOpen);
    return false;
  }
  if (result->creator != kResultQuery) {
    text_of(errmax, errbuf, kDbIncompatibleCreator);
    return false;
  }
  return true;
}

// The descriptor of the current column, or NULL when there is none.
const ColumnDesc* current_column(const Result* result) {
  if (result == nullptr || result->columns == nullptr || result->current_column == 0 ||
      result->current_column > static_cast<uint32_t>(result->column_count)) {
    return nullptr;
  }
  return &result->columns[result->current_column - 1];
}

bool is_binary_type(SWORD t) {
  return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY;
}

bool is_numeric_type(SWORD t) {
  return (t >= SQL_BIT && t <= SQL_BIGINT) || (t >= SQL_NUMERIC && t <= SQL_TIMESTAMP);
}

// The characters of the name that the descriptor holds: the driver's length,
// within what its buffer kept.
uint32_t held_name_length(const ColumnDesc& c) {
  size_t held = strnlen(c.name, sizeof c.name);
  if (c.name_length < 0) return 0;
  return static_cast<uint32_t>(std::min(held, static_cast<size_t>(c.name_length)));
}

void reset_pieces(Result* r) {
  r->numeric_read = 0;
  r->numeric_pending = 0;
  r->numeric_offset = 0;
  r->numeric_length = 0;
  r->name_offset = 0;
  r->name_pending = 1;
  r->numeric_text[0] = '\0';
}

// The next piece of a text kept in the result (a column name or a numeric
// value): up to `room` units or bytes from *offset on. Returns the bytes in
// the piece and sets *more; *offset moves on by `room`.
uint32_t next_kept_piece(const char* kept, uint32_t kept_length, uint32_t* offset, uint32_t room,
                         const char** piece, bool* more) {
  uint32_t left = *offset < kept_length ? kept_length - *offset : 0;
  uint32_t n = std::min(room, left);
  *piece = kept + std::min(*offset, kept_length);
  *more = kept_length > *offset && kept_length - *offset > room;
  *offset = *offset + std::min(room, UINT32_MAX - *offset);
  return n;
}

// The checks that begin both piece readers: a buffer, its room and the
// flags; then flags and length start at 0, and the result must be a query
// with a current column. Returns that column, or NULL after the refusal's
// text.
const ColumnDesc* begin_piece(Result* r, bool has_buffer, bool has_room, const char* no_buffer,
                              const char* no_room, int32_t* length, int32_t flags[2],
                              uint16_t errmax, UCString* errbuf) {
  const char* refusal = !has_buffer       ? no_buffer
                        : !has_room       ? no_room
                        : flags == nullptr ? kInvalidFlags
                                           : nullptr;
  if (refusal != nullptr) {
    text_of(errmax, errbuf, refusal);
    return nullptr;
  }
  flags[0] = 0;
  flags[1] = 0;
  if (length != nullptr) *length = 0;
  if (!is_query(r, errmax, errbuf)) return nullptr;
  const ColumnDesc* column = current_column(r);
  if (column == nullptr) text_of(errmax, errbuf, kBadColumnNumber);
  return column;
}

// The next piece of a text the result keeps for the current column: the
// header row's name, or a numeric value already read. False when neither
// applies (the value comes from the driver). Once the text is done the piece
// is empty and "SQL : No Data Found" is left in errbuf.
bool kept_piece(Result* r, const ColumnDesc& column, uint32_t room, const char** piece,
                uint32_t* n, int32_t flags[2], uint16_t errmax, UCString* errbuf) {
  const char* text;
  uint32_t kept_length;
  uint32_t* offset;
  int32_t* pending;
  if (r->header_pending) {
    text = column.name;
    kept_length = held_name_length(column);
    offset = &r->name_offset;
    pending = &r->name_pending;
  } else if (r->numeric_read) {
    text = r->numeric_text;
    kept_length = r->numeric_length;
    offset = &r->numeric_offset;
    pending = &r->numeric_pending;
  } else {
    return false;
  }
  *n = 0;
  *piece = text;
  if (!*pending) {
    text_of(errmax, errbuf, kSqlNoDataFound);
    return true;
  }
  bool more = false;
  *n = next_kept_piece(text, kept_length, offset, room, piece, &more);
  if (!more) *pending = 0;
  flags[1] = more ? 1 : 0;
  return true;
}

// Keeps a numeric value just read (`whole` bytes of numeric_text) and gives
// its first piece.
uint32_t start_numeric(Result* r, uint32_t whole, uint32_t room, const char** piece,
                       int32_t flags[2]) {
  r->numeric_read = 1;
  r->numeric_length = whole;
  r->numeric_offset = 0;
  r->numeric_pending = 1;
  bool more = false;
  uint32_t n = next_kept_piece(r->numeric_text, whole, &r->numeric_offset, room, piece, &more);
  if (!more) r->numeric_pending = 0;
  flags[1] = more ? 1 : 0;
  return n;
}

// One SQLGetData of the current column: a cut (01004) sets more follows,
// NULL sets the NULL flag and a length of 0. False after the failure's text.
bool get_data(Result* r, SWORD c_type, void* target, SDWORD capacity, SDWORD* value_length,
              int32_t flags[2], uint16_t errmax, UCString* errbuf) {
  HDBC hdbc = r->connection != nullptr ? r->connection->hdbc : 0;
  RETCODE rc = SQLGetData(r->hstmt, static_cast<UWORD>(r->current_column), c_type, target,
                          capacity, value_length);
  if (rc == SQL_SUCCESS_WITH_INFO) {
    UCHAR state[6] = {0};
    GetSqlState(MyEnv.henv, hdbc, r->hstmt, state, errmax, errbuf);
    if (std::memcmp(state, "01004", sizeof state) == 0) flags[1] = 1;
  }
  if (!HandleSqlReturn(rc, kReadTexts, MyEnv.henv, hdbc, r->hstmt, errmax, errbuf)) return false;
  if (*value_length == SQL_NULL_DATA) {
    flags[0] = 1;
    *value_length = 0;
  }
  return true;
}

// One SQLFetch of the result's statement; the end of the rows sets end of
// data.
bool fetch(Result* r, uint16_t errmax, UCString* errbuf) {
  RETCODE rc = SQLFetch(r->hstmt);
  if (rc == SQL_NO_DATA_FOUND) r->end_of_data = 1;
  return HandleSqlReturn(rc, kReadTexts, 0, 0, r->hstmt, errmax, errbuf) != 0;
}

}  // namespace

// ---- Records -----------------------------------------------------------------------

int AllocResult(Result** result) {
  if (result == nullptr) return 0;
  auto* r = static_cast<Result*>(std::calloc(1, sizeof(Result)));
  *result = r;
  if (r == nullptr) return 0;
  r->first_fetch_pending = 1;
  r->name_pending = 1;
  return 1;
}

void EnlistResult(Result* result) {
  if (result == nullptr || result->connection == nullptr) return;
  list_push_front(&result->connection->results, result);
}

int FreeResult(Result** result) {
  if (result == nullptr || *result == nullptr) return 1;
  Result* r = *result;
  if (r->connection != nullptr) list_remove(&r->connection->results, r);
  std::free(r->columns);
  std::free(r);
  *result = nullptr;
  return 1;
}

// ---- Opening and describing ----------------------------------------------------------

int DbSqlOpen(Result** result, Connection* connection, const UCString* statement,
              int32_t header_row, uint32_t start_row, uint32_t max_rows, uint16_t errmax,
              UCString* errbuf) {
  if (start_row == 0) start_row = 1;
  if (result != nullptr) *result = nullptr;
  if (!DbUsableConnection(connection) || result == nullptr) {
    text_of(errmax, errbuf, kDbBadConnection);
    return 0;
  }
  HSTMT hstmt = 0;
  if (!LSQLAllocStmt(connection->hdbc, &hstmt, errmax, errbuf)) {
    if (hstmt != 0) SQLFreeStmt(hstmt, SQL_DROP);
    return 0;
  }
  SWORD count = 0;
  Result* r = nullptr;
  bool ok = DbExecDirectText(hstmt, statement, errmax, errbuf) &&
            LSQLNumResultCols(hstmt, &count, errmax, errbuf);
  if (ok && !AllocResult(&r)) {
    uc_sprintfmax(errmax, errbuf, kDbCouldNotMalloc, static_cast<int>(sizeof(Result)));
    ok = false;
  }
  if (ok) {
    r->column_count = count > 0 ? count : 0;
    if (r->column_count != 0) {
      size_t bytes = sizeof(ColumnDesc) * static_cast<size_t>(r->column_count);
      r->columns = static_cast<ColumnDesc*>(std::calloc(1, bytes));
      if (r->columns == nullptr) {
        uc_sprintfmax(errmax, errbuf, kDbCouldNotMalloc, static_cast<int>(bytes));
        FreeResult(&r);
        ok = false;
      }
    }
  }
  if (ok) {
    r->connection = connection;
    r->hstmt = hstmt;
    r->creator = kResultQuery;
    r->header_row = header_row;
    r->start_row = start_row;
    r->max_rows = max_rows;
    EnlistResult(r);
    for (int32_t i = 0; ok && i < r->column_count; ++i) {
      ColumnDesc& c = r->columns[i];
      SWORD name_length = 0;
      ok = LSQLDescribeCol(hstmt, static_cast<UWORD>(i + 1), reinterpret_cast<UCHAR*>(c.name),
                           sizeof c.name, &name_length, &c.sql_type, &c.precision, &c.scale,
                           &c.nullable, errmax, errbuf) != 0;
      c.name[sizeof c.name - 1] = '\0';
      c.name_length = name_length;
    }
    if (!ok) FreeResult(&r);
  }
  if (!ok) {
    SQLFreeStmt(hstmt, SQL_DROP);
    return 0;
  }
  *result = r;
  return 1;
}

int DbSqlGetColNumb(Result* result, int32_t* count, uint16_t errmax, UCString* errbuf) {
  if (!is_query(result, errmax, errbuf)) return 0;
  if (count != nullptr) *count = result->column_count;
  return 1;
}

int DbSqlGetColName(Result* result, int32_t column, uint32_t size, UCString* buffer,
                    int32_t* length, uint16_t errmax, UCString* errbuf) {
  if (buffer != nullptr && size >= 2) {
    buffer[0] = 0;
    buffer[1] = 0;
  }
  if (!is_query(result, errmax, errbuf)) return 0;
  if (column < 1 || column > result->column_count) {
    text_of(errmax, errbuf, kBadColumnNumber);
    return 0;
  }
  const ColumnDesc& c = result->columns[column - 1];
  uint32_t n = held_name_length(c);
  if (buffer != nullptr) uc_asc2unicode(size, buffer, n, c.name);
  if (length != nullptr) *length = static_cast<int32_t>(n);
  return 1;
}

int DbResultInfo(Result* result, int32_t info[2], uint16_t errmax, UCString* errbuf) {
  if (info != nullptr) {
    info[0] = 1;
    info[1] = 0;
  }
  if (result == nullptr) {
    text_of(errmax, errbuf, kNoResultOpen);
    return 0;
  }
  switch (result->creator) {
    case kResultQuery:
      if (info != nullptr) {
        info[0] = result->end_of_data;
        info[1] = result->column_count != 0 ? 1 : 0;
      }
      return 1;
    case kResultDirectory:
    case kResultContainerRead:
    case kResultTree:
    case kResultDirectories:
    case kResultFiles:
      if (info != nullptr) info[1] = 1;
      return 1;
    case kResultContainerWrite:
      return 1;
    default:
      text_of(errmax, errbuf, kUnknownCreator);
      return 0;
  }
}

// ---- Rows and columns -------------------------------------------------------------------

int DbSqlFetchRow(Result* result, uint16_t errmax, UCString* errbuf) {
  if (!is_query(result, errmax, errbuf)) return 0;
  Result* r = result;
  if (r->first_fetch_pending) {
    uint32_t skip = r->header_row ? r->start_row - 1 : r->start_row;
    r->header_pending = r->header_row && r->start_row == 1 ? 1 : 0;
    // Rows before the start row are fetched and dropped; the count is as
    // wide as the start row, and a header row that is delivered skips none.
    for (uint32_t i = 1; i < skip; ++i) {
      if (!fetch(r, errmax, errbuf)) return 0;
    }
    r->row_number = r->start_row - 1;
    r->first_fetch_pending = 0;
  } else {
    r->header_pending = 0;
  }
  if (r->max_rows != 0 &&
      static_cast<uint64_t>(r->row_number) >=
          static_cast<uint64_t>(r->max_rows) + r->start_row - 1) {
    text_of(errmax, errbuf, kRowsExceeded);
    return 0;
  }
  ++r->row_number;
  if (!r->header_pending && !fetch(r, errmax, errbuf)) return 0;
  r->current_column = 1;
  reset_pieces(r);
  return 1;
}

int DbSqlFetchField(Result* result, uint16_t errmax, UCString* errbuf) {
  if (!is_query(result, errmax, errbuf)) return 0;
  if (result->first_fetch_pending) {
    text_of(errmax, errbuf, kFieldBeforeRow);
    return 0;
  }
  reset_pieces(result);
  if (result->current_column < static_cast<uint32_t>(std::max(result->column_count, 0))) {
    ++result->current_column;
    return 1;
  }
  result->header_pending = 0;
  text_of(errmax, errbuf, kSqlNoDataFound);
  return 0;
}

// ---- Values -----------------------------------------------------------------------------

int DbSqlGetFieldText(Result* result, uint32_t size, UCString* buffer, int32_t* length,
                      int32_t flags[2], uint16_t errmax, UCString* errbuf) {
  // A piece holds at most c - 1 characters; a room of none would never end
  // a value.
  const uint32_t c = size / 2;
  if (buffer != nullptr && c >= 2) {
    buffer[0] = 0;
    buffer[1] = 0;
  }
  const ColumnDesc* column = begin_piece(result, buffer != nullptr, c >= 2, kInvalidTextbuffer,
                                         kInvalidTextbufferSize, length, flags, errmax, errbuf);
  if (column == nullptr) return 0;
  Result* r = result;
  const uint32_t room = c - 1;
  if (!r->header_pending && is_binary_type(column->sql_type) && c % 2 == 0) {
    text_of(errmax, errbuf, kEvenHexBuffer);
    return 0;
  }

  const char* piece = nullptr;
  uint32_t n = 0;
  char* scratch = nullptr;
  if (!kept_piece(r, *column, room, &piece, &n, flags, errmax, errbuf)) {
    // From the driver: a numeric value whole into the result, anything else
    // through a scratch of c bytes.
    const bool numeric = is_numeric_type(column->sql_type);
    scratch = static_cast<char*>(std::calloc(c, 1));
    if (scratch == nullptr) {
      uc_sprintfmax(errmax, errbuf, kDbCouldNotMalloc, static_cast<int>(c));
      return 0;
    }
    char* target = numeric ? r->numeric_text : scratch;
    SDWORD capacity = numeric ? static_cast<SDWORD>(kNumericTextSize)
                              : static_cast<SDWORD>(std::min<uint32_t>(c, INT32_MAX));
    std::memset(target, 0, static_cast<size_t>(capacity));
    SDWORD value_length = 0;
    if (!get_data(r, SQL_C_CHAR, target, capacity, &value_length, flags, errmax, errbuf)) {
      std::free(scratch);
      return 0;
    }
    target[capacity - 1] = '\0';
    piece = target;
    if (numeric) {
      n = start_numeric(r, static_cast<uint32_t>(std::strlen(target)), room, &piece, flags);
    } else if (flags[1]) {
      n = room;
    } else if (value_length < 0) {  // SQL_NO_TOTAL: the text tells
      n = static_cast<uint32_t>(std::strlen(target));
    } else {
      // Never more than the piece that is in the buffer.
      n = std::min(static_cast<uint32_t>(value_length), room);
    }
  }
  size_t widened = uc_asc2unicode(size, buffer, n, piece);
  std::free(scratch);
  if (length != nullptr) *length = static_cast<int32_t>(widened);
  return 1;
}

int DbSqlGetFieldBinary(Result* result, uint32_t size, void* buffer, int32_t* length,
                        int32_t flags[2], uint16_t errmax, UCString* errbuf) {
  // A room of no byte would never end a value.
  const ColumnDesc* column = begin_piece(result, buffer != nullptr, size != 0,
                                         kInvalidBinarybuffer, kInvalidBinarybufferSize, length,
                                         flags, errmax, errbuf);
  if (column == nullptr) return 0;
  Result* r = result;
  const uint32_t room = std::min<uint32_t>(size, INT32_MAX);

  const char* piece = nullptr;
  uint32_t n = 0;
  if (!kept_piece(r, *column, room, &piece, &n, flags, errmax, errbuf)) {
    // A numeric value whole into the result (4096 bytes), anything else
    // straight into the caller's buffer.
    const bool numeric = is_numeric_type(column->sql_type);
    void* target = numeric ? static_cast<void*>(r->numeric_text) : buffer;
    SDWORD capacity = numeric ? static_cast<SDWORD>(kNumericTextSize - 1)
                              : static_cast<SDWORD>(room);
    SDWORD value_length = 0;
    if (!get_data(r, SQL_C_BINARY, target, capacity, &value_length, flags, errmax, errbuf)) {
      return 0;
    }
    if (numeric) {
      // The bytes received: the reported length within the 4096 read.
      uint32_t received = value_length == SQL_NO_TOTAL || value_length > capacity
                              ? static_cast<uint32_t>(capacity)
                              : static_cast<uint32_t>(std::max<SDWORD>(value_length, 0));
      n = start_numeric(r, received, room, &piece, flags);
    } else if (flags[1]) {
      n = room;
    } else if (value_length == SQL_NO_TOTAL) {
      text_of(errmax, errbuf, kBinaryLengthUnknown);
      return 0;
    } else {
      n = std::min(static_cast<uint32_t>(std::max<SDWORD>(value_length, 0)), room);
    }
    if (!numeric) piece = nullptr;  // already in the buffer
  }
  if (piece != nullptr) std::memcpy(buffer, piece, n);
  if (length != nullptr) *length = static_cast<int32_t>(n);
  return 1;
}

int DbSqlFieldIsBinary(Result* result) {
  const ColumnDesc* c = current_column(result);
  return c != nullptr && is_binary_type(c->sql_type) ? 1 : 0;
}

int DbSqlFieldIsLong(Result* result) {
  const ColumnDesc* c = current_column(result);
  return c != nullptr && c->sql_type == SQL_LONGVARBINARY ? 1 : 0;
}

int IsNumericFieldP(Result* result) {
  const ColumnDesc* c = current_column(result);
  return c != nullptr && is_numeric_type(c->sql_type) ? 1 : 0;
}

// ---- Closing -------------------------------------------------------------------------

int DbSqlClose(Result* result, uint16_t errmax, UCString* errbuf) {
  if (result == nullptr) return 1;
  HSTMT hstmt = result->hstmt;
  int ok = HandleSqlReturn(SQLFreeStmt(hstmt, SQL_DROP), kSqlTextsNone, 0, 0, hstmt, errmax,
                           errbuf);
  FreeResult(&result);
  return ok;
}
