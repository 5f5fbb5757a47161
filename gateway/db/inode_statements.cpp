// The pieces that the file system's row operations share (see
// inode_statements.h).
#include "gateway/db/inode_statements.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "gateway/base/format.h"
#include "gateway/db/connection.h"
#include "gateway/db/odbc_calls.h"

namespace {

// Holds the steps of a statement's life that the row operations have in common. Parameters are
// bound with length words owned by the caller, the statement is executed, columns are bound
// straight into the record, and the Settle functions tidy up what a fetch left there. OpenListing
// moves the statement handle from a BoundStatement into a Result on the connection's list, and
// FetchListing and CloseListing then work from that Result. All three borrow an ErrorEntry first,
// so that a failing step has a place for its text and fail() can check it in.
constexpr int32_t kListingColumns = 5;
// The size of InodeColumns::type_text: the nine characters of "directory" and a zero byte.
constexpr SDWORD kTypeTextSize = 10;

}  // namespace

void ErrorEntry::say(const char* message) { uc_ascstrcpymax(size, text, message, nullptr); }

int ErrorEntry::fail() {
  if (text != nullptr) DbErrorCheckIn(connection);
  return 0;
}

Connection* ResultConnection(const Result* result) {
  return result != nullptr ? result->connection : nullptr;
}

int BindKey(BoundStatement& s, const unsigned char key[kInodeKeySize], SDWORD* length,
            ErrorEntry& e) {
  *length = static_cast<SDWORD>(kInodeKeyBytes);
  // The key is bound by address, so like `length` it must stay in place until the statement is
  // executed.
  return StmtBind(s, SQL_C_BINARY, SQL_BINARY, kInodeKeyBytes, const_cast<unsigned char*>(key),
                  length, e.size, e.text);
}

int ExecuteWithKey(BoundStatement& s, Connection* connection, const char* text,
                   const unsigned char key[kInodeKeySize], SDWORD* length, ErrorEntry& e) {
  // The chain stops at the first step that fails, so the entry holds that step's text.
  return StmtAllocate(s, connection, e.size, e.text) && StmtPrepare(s, text, e.size, e.text) &&
         BindKey(s, key, length, e) && StmtExecute(s, e.size, e.text);
}

int BindText(BoundStatement& s, const char* text, UDWORD size, SDWORD* length, ErrorEntry& e) {
  *length = SQL_NTS;
  return StmtBind(s, SQL_C_CHAR, SQL_CHAR, size, const_cast<char*>(text), length, e.size, e.text);
}

void SettleKey(unsigned char key[kInodeKeySize], SDWORD length) {
  size_t kept = length > 0 ? static_cast<size_t>(length) : 0;
  // Without this limit a longer reported length would make the size of the memset wrap around. A
  // length of 3 clears key[3] to key[8], 8 or more clears only key[8], and 0 or SQL_NULL_DATA
  // clears all nine bytes.
  if (kept > kInodeKeyBytes) kept = kInodeKeyBytes;
  std::memset(key + kept, 0, kInodeKeySize - kept);
}

int BindInodeColumns(HSTMT hstmt, const InodeColumnOrder& order, Inode* inode, InodeColumns* c,
                     ErrorEntry& e) {
  std::memset(c->type_text, 0, sizeof c->type_text);
  struct Binding {
    UWORD column;
    SWORD c_type;
    PTR value;
    SDWORD size;
    SDWORD* length;
  } bindings[] = {
      {order.key, SQL_C_BINARY, inode->key, kInodeKeyBytes, &c->key},
      {order.parent, SQL_C_BINARY, inode->parent, kInodeKeyBytes, &c->parent},
      {order.name, SQL_C_CHAR, inode->name, kInodeNameSize, &c->name},
      {order.container, SQL_C_BINARY, inode->container, kInodeKeyBytes, &c->container},
      {order.size, SQL_C_ULONG, &inode->size, sizeof inode->size, &c->size},
      {order.type, SQL_C_CHAR, c->type_text, kTypeTextSize, &c->type},
  };
  // In the order of the columns.
  std::sort(std::begin(bindings), std::end(bindings),
            [](const Binding& a, const Binding& b) { return a.column < b.column; });
  for (const Binding& b : bindings) {
    // Column 0 marks a field that the statement does not select; its bytes in the record stay as
    // they were.
    if (b.column == 0) continue;
    if (!LSQLBindCol(hstmt, b.column, b.c_type, b.value, b.size, b.length, e.size, e.text))
      return 0;
  }
  return 1;
}

void SettleInode(Inode* inode, const InodeColumns& c, bool with_container) {
  SettleKey(inode->key, c.key);
  SettleKey(inode->parent, c.parent);
  if (with_container) SettleKey(inode->container, c.container);
  // For a NULL the driver sets only the length word, so the size of an earlier row would otherwise
  // remain in the record.
  if (c.size == SQL_NULL_DATA) inode->size = 0;
  inode->name[kInodeNameSize - 1] = '\0';
  if (c.name == SQL_NULL_DATA) inode->name[0] = '\0';
  inode->type = c.type == SQL_NULL_DATA ? kInodeUnknown : Text2InodeType(c.type_text);
}

int OpenListing(Connection* connection, const char* text, const unsigned char* key, int32_t creator,
                Result** result) {
  ErrorEntry e(connection);
  if (result == nullptr) return e.fail();
  *result = nullptr;
  BoundStatement s;
  SDWORD key_length = 0;
  if (!StmtAllocate(s, connection, e.size, e.text) || !StmtPrepare(s, text, e.size, e.text) ||
      (key != nullptr && !BindKey(s, key, &key_length, e)) || !StmtExecute(s, e.size, e.text))
    return e.fail();
  Result* r = nullptr;
  // Up to the handover below the handle belongs to `s`, so a failure here still drops the
  // statement.
  if (!AllocResult(&r)) {
    uc_sprintfmax(e.size, e.text, kDbCouldNotMalloc, static_cast<int>(sizeof(Result)));
    return e.fail();
  }
  const size_t bytes = sizeof(ColumnDesc) * kListingColumns;
  r->columns = static_cast<ColumnDesc*>(std::calloc(1, bytes));
  if (r->columns == nullptr) {
    // The Result is not on the connection's list yet, so freeing it is enough.
    FreeResult(&r);
    uc_sprintfmax(e.size, e.text, kDbCouldNotMalloc, static_cast<int>(bytes));
    return e.fail();
  }
  r->column_count = kListingColumns;
  r->hstmt = s.hstmt;
  s.hstmt = 0;  // the result's now
  r->connection = connection;
  r->creator = creator;
  // Enlisted only once its handle, connection, creator and columns are filled in.
  EnlistResult(r);
  *result = r;
  return 1;
}

int FetchListing(Result* result, int32_t creator, const InodeColumnOrder& order, Inode* inode) {
  ErrorEntry e(ResultConnection(result));
  if (result == nullptr || inode == nullptr) return e.fail();
  // The creator also vouches for the column layout: on another listing's Result, `order` could
  // bind the wrong columns.
  if (result->creator != creator) {
    e.say(kDbIncompatibleCreator);
    return e.fail();
  }
  InodeColumns c;
  // The columns are bound again for each row, because the bindings of the previous call point to a
  // `c` that no longer exists and perhaps to another record.
  if (!BindInodeColumns(result->hstmt, order, inode, &c, e) ||
      !LSQLFetch(result->hstmt, e.size, e.text))
    return e.fail();
  SettleInode(inode, c, false);
  return 1;
}

int CloseListing(Result* result, int32_t creator) {
  ErrorEntry e(ResultConnection(result));
  if (result == nullptr) return e.fail();
  // A refused Result stays open for the close of its own listing.
  if (result->creator != creator) {
    e.say(kDbIncompatibleCreator);
    return e.fail();
  }
  if (!DbSqlClose(result, e.size, e.text)) return e.fail();
  return 1;
}
