// A file's bytes written to and read from its Container row (see
// containers.h).
#include "gateway/db/containers.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "gateway/base/format.h"
#include "gateway/db/bound_statement.h"
#include "gateway/db/connection.h"
#include "gateway/db/inode_statements.h"
#include "gateway/db/odbc_calls.h"

namespace {

// Streams a file's bytes into and out of the Data column of a Container row, and records the size
// in that row and in the file's Inode row. For writing, DbCreateContainer makes the row and leaves
// an UPDATE waiting for its value, DbWriteContainer sends the pieces, and DbCloseContainer
// completes the value and stores the size. For reading, DbOpenContainer fetches the row and
// DbReadContainer takes the value piece by piece until the close. Between calls the open statement
// lives in the Result, whose creator field tells writing from reading; a call for the other kind
// is refused.
constexpr const char kInsertText[] = "INSERT INTO Container (Inode, Size) VALUES (?, 0)";
constexpr const char kFindText[] =
    "SELECT syskey FROM Container WHERE Inode = ? AND NextContainer IS NULL";
constexpr const char kPointInodeText[] = "UPDATE Inode (Container) VALUES (?) KEY syskey = ?";
constexpr const char kWriteDataText[] = "UPDATE Container (Data) VALUES (?) KEY syskey = ?";
constexpr const char kContainerSizeText[] = "UPDATE Container (Size) VALUES (?) KEY syskey = ?";
constexpr const char kInodeSizeText[] = "UPDATE Inode (Size) VALUES (?) KEY syskey = ?";
constexpr const char kReadText[] = "SELECT Data FROM Container WHERE syskey = ?";
constexpr const char kDeleteText[] = "DELETE FROM Container WHERE Inode = ?";

// The token that names the Data parameter at data at execution.
const PTR kDataToken = reinterpret_cast<PTR>(1);

HDBC hdbc_of(const Result* r) { return r->connection != nullptr ? r->connection->hdbc : 0; }

// A data-at-execution call must have returned `want`. SQL_ERROR gives the
// driver's diagnostic, any other code the unexpected-code text.
bool returned(RETCODE rc, RETCODE want, const Result* r, HSTMT hstmt, ErrorEntry& e) {
  // The caller names the single code it accepts because SQL_NEED_DATA is the wanted answer while a
  // write is being opened but a failure when it is closed. The match is exact, so
  // SQL_SUCCESS_WITH_INFO is refused too.
  if (rc == want) return true;
  if (rc == SQL_ERROR) {
    HandleSqlErrors(MyEnv.henv, hdbc_of(r), hstmt, e.size, e.text);
  } else {
    e.say(kSqlUnexpectedCode);
  }
  return false;
}

// A failed creation or close: the statement goes with the frame, the Result
// is freed, the entry checked in.
int abandon(Result** r, ErrorEntry& e) {
  // In close_write the Result still holds a handle that a BoundStatement has taken over; zeroing
  // it here leaves that statement as the only owner.
  if (*r != nullptr) (*r)->hstmt = 0;
  FreeResult(r);
  return e.fail();
}

// A new Result of `creator` listed on the connection.
Result* listed_result(Connection* connection, int32_t creator) {
  Result* r = nullptr;
  if (!AllocResult(&r)) return nullptr;
  r->connection = connection;
  r->creator = creator;
  EnlistResult(r);
  return r;
}

// Ends the write: completes the value (or, with no piece written, cancels
// the UPDATE), then stores the size in both rows on a new statement.
int close_write(Result* r, Inode* inode, ErrorEntry& e) {
  PTR token = nullptr;
  RETCODE rc = SQLParamData(r->hstmt, &token);
  // With size 0 no byte was sent and the driver may still ask for the value; cancelling then gives
  // SQL_SUCCESS and passes the check below. With size above 0 the same SQL_NEED_DATA is left as it
  // is and fails the close.
  if (rc == SQL_NEED_DATA && inode->size == 0) rc = SQLCancel(r->hstmt);
  {
    BoundStatement waiting;
    waiting.hstmt = r->hstmt;  // dropped on leaving, whatever the outcome
    if (!returned(rc, SQL_SUCCESS, r, r->hstmt, e)) return abandon(&r, e);
  }
  r->hstmt = 0;
  BoundStatement s;
  int32_t size = static_cast<int32_t>(inode->size);
  SDWORD size_length = 0, key_length = 0;
  bool ok = StmtAllocate(s, r->connection, e.size, e.text);
  // Both UPDATEs run one after the other on the same statement, the Container row first. The size
  // is bound before the key, in the order of the question marks, and a failure in the first round
  // skips the second through ok.
  for (const auto& [text, key] :
       {std::pair<const char*, const unsigned char*>{kContainerSizeText, inode->container},
        {kInodeSizeText, inode->key}}) {
    ok = ok && StmtPrepare(s, text, e.size, e.text) &&
         StmtBind(s, SQL_C_SLONG, SQL_INTEGER, 0, &size, &size_length, e.size, e.text) &&
         BindKey(s, key, &key_length, e) && StmtExecute(s, e.size, e.text);
  }
  if (!ok) return abandon(&r, e);
  r->hstmt = s.hstmt;
  s.hstmt = 0;  // DbSqlClose drops it
  if (!DbSqlClose(r, e.size, e.text)) return e.fail();
  return 1;
}

}  // namespace

// Needs inode->key and fills inode->container. inode->size is not reset here, yet the later writes
// and the close count on it.
int DbCreateContainer(Connection* connection, Inode* inode, Result** result) {
  ErrorEntry e(connection);
  if (inode == nullptr || result == nullptr) return 0;
  *result = nullptr;
  Result* r = listed_result(connection, kResultContainerWrite);
  if (r == nullptr) return 0;
  BoundStatement s;
  SDWORD key_length = 0, found_length = 0;
  unsigned char found[kInodeKeySize] = {0};
  // The INSERT does not hand back the new row's key, so a SELECT on the same statement looks it up
  // by the Inode key.
  bool ok =
      StmtAllocate(s, connection, e.size, e.text) && StmtPrepare(s, kInsertText, e.size, e.text) &&
      BindKey(s, inode->key, &key_length, e) && StmtExecute(s, e.size, e.text) &&
      StmtPrepare(s, kFindText, e.size, e.text) && BindKey(s, inode->key, &key_length, e) &&
      StmtExecute(s, e.size, e.text) &&
      LSQLBindCol(s.hstmt, 1, SQL_C_BINARY, found, kInodeKeyBytes, &found_length, e.size, e.text) &&
      StmtFetch(s, e.size, e.text);
  if (!ok) return abandon(&r, e);
  SettleKey(found, found_length);
  std::memcpy(inode->container, found, kInodeKeySize);
  // Closes the cursor of the SELECT but keeps the handle, which could not be prepared again while
  // the cursor is open.
  SQLFreeStmt(s.hstmt, SQL_CLOSE);
  // The Inode row points at its Container; the UPDATE of Data then waits
  // for its value.
  ok = StmtPrepare(s, kPointInodeText, e.size, e.text) &&
       BindKey(s, inode->container, &found_length, e) && BindKey(s, inode->key, &key_length, e) &&
       StmtExecute(s, e.size, e.text) && StmtPrepare(s, kWriteDataText, e.size, e.text);
  // The length entries sit in the Result, not in this frame, because the UPDATE is still pending
  // after the return and the driver may read them until it completes.
  r->param_lengths[0] = SQL_LEN_DATA_AT_EXEC(0);
  ok = ok &&
       StmtBind(s, SQL_C_BINARY, SQL_BINARY, 0, kDataToken, &r->param_lengths[0], e.size, e.text) &&
       BindKey(s, inode->container, &r->param_lengths[1], e);
  if (!ok || !returned(SQLExecute(s.hstmt), SQL_NEED_DATA, r, s.hstmt, e)) return abandon(&r, e);
  PTR token = nullptr;
  // This first SQLParamData moves the driver on to the Data parameter, after which SQLPutData may
  // be called. The token is not looked at, since only one parameter is sent this way.
  if (!returned(SQLParamData(s.hstmt, &token), SQL_NEED_DATA, r, s.hstmt, e)) return abandon(&r, e);
  r->hstmt = s.hstmt;
  s.hstmt = 0;  // the Result's now
  *result = r;
  return 1;
}

int DbWriteContainer(Result* result, Inode* inode, const void* bytes, uint32_t count,
                     uint32_t* written) {
  ErrorEntry e(ResultConnection(result));
  if (written != nullptr) *written = 0;
  if (result == nullptr || inode == nullptr) return 0;
  if (result->creator != kResultContainerWrite) {
    e.say(kDbIncompatibleCreator);
    return e.fail();
  }
  // The first test keeps the subtraction from wrapping below zero. With 10 bytes left under the
  // limit, a count of 10 passes and 11 is refused before anything is sent.
  if (inode->size > kLargestContainer || count > kLargestContainer - inode->size) {
    e.say(kDbContainerTooLong);
    return e.fail();
  }
  if (!LSQLPutData(result->hstmt, const_cast<void*>(bytes), static_cast<SDWORD>(count), e.size,
                   e.text))
    return e.fail();
  // Grows only after the driver took the piece, so the size stored at the close matches what was
  // sent.
  inode->size += count;
  if (written != nullptr) *written = count;
  return 1;
}

int DbOpenContainer(Connection* connection, Inode* inode, Result** result) {
  ErrorEntry e(connection);
  if (inode == nullptr || result == nullptr) return 0;
  *result = nullptr;
  Result* r = listed_result(connection, kResultContainerRead);
  if (r == nullptr) {
    uc_sprintfmax(e.size, e.text, kDbCouldNotMalloc, static_cast<int>(sizeof(Result)));
    return e.fail();
  }
  BoundStatement s;
  SDWORD key_length = 0;
  // No column is bound before the fetch, so the value stays with the driver for SQLGetData to hand
  // out in pieces.
  if (!StmtAllocate(s, connection, e.size, e.text) || !StmtPrepare(s, kReadText, e.size, e.text) ||
      !BindKey(s, inode->container, &key_length, e) || !StmtExecute(s, e.size, e.text) ||
      !StmtFetch(s, e.size, e.text))
    return abandon(&r, e);
  r->hstmt = s.hstmt;
  s.hstmt = 0;  // the Result's now
  *result = r;
  return 1;
}

int DbReadContainer(Result* result, Inode*, void* buffer, uint32_t count, uint32_t* got) {
  ErrorEntry e(ResultConnection(result));
  if (got != nullptr) *got = 0;
  if (result == nullptr) return 0;
  if (result->creator != kResultContainerRead) {
    e.say(kDbIncompatibleCreator);
    return e.fail();
  }
  // The cap comes before the cast, so that a large unsigned count cannot turn into a negative
  // length.
  const SDWORD room = count > kLargestContainer ? static_cast<SDWORD>(kLargestContainer)
                                                : static_cast<SDWORD>(count);
  SDWORD length = 0;
  RETCODE rc = SQLGetData(result->hstmt, 1, SQL_C_BINARY, buffer, room, &length);
  // Set before the code is judged, so a caller can tell the end of the file from a failure
  // whatever is returned.
  if (rc == SQL_NO_DATA_FOUND) result->end_of_data = 1;
  if (!HandleSqlReturn(rc, kSqlTextStillExecuting | kSqlTextNoData, MyEnv.henv, hdbc_of(result),
                       result->hstmt, e.size, e.text))
    return e.fail();
  if (length == SQL_NULL_DATA) {  // a file never written
    result->end_of_data = 1;
    return 0;
  }
  uint32_t n = static_cast<uint32_t>(room);
  // The driver reports the bytes that were left before this call, not those copied. With room 100
  // and 250 bytes stored, the lengths 250, 150 and 50 give 100, 100 and 50; SQL_NO_TOTAL also
  // means a full buffer.
  if (length != SQL_NO_TOTAL && length < room) n = length > 0 ? static_cast<uint32_t>(length) : 0;
  if (got != nullptr) *got = n;
  return 1;
}

int DbDeleteContainer(Connection* connection, const unsigned char inode_key[kInodeKeySize]) {
  ErrorEntry e(connection);
  if (inode_key == nullptr) return 0;
  BoundStatement s;
  SDWORD key_length = 0;
  // Deletes by the file's Inode key rather than by syskey, so every Container row of the file
  // goes; the Inode row is not touched.
  if (!ExecuteWithKey(s, connection, kDeleteText, inode_key, &key_length, e)) return e.fail();
  return 1;
}

int DbCloseContainer(Result* result, Inode* inode) {
  ErrorEntry e(ResultConnection(result));
  if (result == nullptr) return 0;
  switch (result->creator) {
    case kResultContainerWrite:
      // Closing a write takes the size and both row keys from the inode, so it cannot go on
      // without one; closing a read does not use it.
      if (inode == nullptr) return 0;
      return close_write(result, inode, e);
    case kResultContainerRead:
      if (!DbSqlClose(result, e.size, e.text)) return e.fail();
      return 1;
    default:
      e.say(kDbIncompatibleCreator);
      return e.fail();
  }
}
