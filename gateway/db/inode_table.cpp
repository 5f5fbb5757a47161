// The inode types and the operations on single Inode rows (see
// inode_table.h).
#include "gateway/db/inode_table.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

#include "gateway/db/bound_statement.h"
#include "gateway/db/connection.h"
#include "gateway/db/inode_statements.h"
#include "gateway/db/odbc_calls.h"

namespace {

// The statement texts; the runs of tabs and blanks are part of them.
constexpr const char kInsertBelowText[] =
    "INSERT INTO Inode (ParentDirectory, Name, Type) VALUES (?, ?, ?)";
// ParentDirectory is left out so that it stays NULL, which is what the root-level texts test for.
constexpr const char kInsertAtRootText[] = "INSERT INTO Inode (Name, Type) VALUES (?, ?)";
// Has to run before the two tree key texts, which read InodeSyskey.
constexpr const char kCopyKeyText[] =
    "UPDATE Inode SET InodeSyskey = SYSKEY WHERE InodeSyskey IS NULL";
// Takes bytes 7 and 8 of the key: one ending in 00 2A gives the tree key 002A. A root-level row is
// finished after this, since the next text changes only rows whose DepthFirstKey is still NULL.
constexpr const char kRootLevelTreeKeyText[] =
    "UPDATE inode SET DepthFirstKey = substr(InodeSyskey, 7, 2) WHERE ((DepthFirstKey IS NULL) "
    "AND (ParentDirectory IS NULL))";
// Appends the row's own two bytes to the parent's tree key: 002A and 0005 give 002A0005. The
// subquery is not tied to the row being updated, so it works only while a single row lacks its
// tree key.
constexpr const char kTreeKeyBelowText[] =
    "UPDATE inode SET DepthFirstKey = \t( SELECT (a.DepthFirstKey & substr(b.InodeSyskey, 7, 2)) "
    "\t  FROM inode a, inode b       WHERE b.DepthFirstKey IS NULL AND b.parentdirectory = "
    "a.InodeSyskey     )     WHERE DepthFirstKey IS NULL";
// lower() on both sides makes names match without regard to case, so "Report" finds "REPORT".
constexpr const char kLookupAtRootText[] =
    "SELECT Syskey,Parentdirectory,Name,Container,Size,Type FROM Inode WHERE lower(Name) = "
    "lower(?) AND Parentdirectory IS NULL";
constexpr const char kLookupBelowText[] =
    "SELECT Syskey,Parentdirectory,Name,Container,Size,Type FROM Inode WHERE lower(Name) = "
    "lower(?) AND Parentdirectory = ?";
constexpr const char kLookupSelfText[] =
    "SELECT Syskey,Parentdirectory,Name,Container,Size,Type FROM Inode WHERE Syskey = ?";
constexpr const char kDeleteText[] = "DELETE FROM Inode WHERE syskey = ?";
constexpr const char kEntriesText[] = "SELECT Name FROM Inode WHERE ParentDirectory = ?";

// Column sizes of the character parameters: Name and Type.
constexpr UDWORD kNameColumnSize = kInodeNameChars;
// The length of "directory", the longest of the type texts.
constexpr UDWORD kTypeColumnSize = 9;

// The columns of a lookup.
constexpr InodeColumnOrder kLookupColumns = {1, 2, 3, 6, 5, 4};

// Indexed by the type code, so the order has to follow kInodeDirectory to kInodeLink; the empty
// text serves all other codes.
const char* const kTypeTexts[] = {"", "directory", "file", "link"};

bool is_root(const unsigned char key[kInodeKeySize]) { return key[0] == 0; }

bool is_dot(const char* name) { return std::strcmp(name, ".") == 0; }
bool is_dots(const char* name) { return std::strcmp(name, "..") == 0; }

// The root has no row of its own, so its record is made up. Its all-zero key satisfies is_root,
// which sends a later lookup with it to the root-level text.
void root_record(Inode* inode) {
  std::memset(inode, 0, sizeof *inode);
  inode->type = kInodeDirectory;
}

// A name the Name column holds: refused with its text otherwise.
bool name_fits(const char* name, ErrorEntry& e) {
  // strlen leaves out the zero byte, so a name of exactly kInodeNameChars bytes still passes.
  if (std::strlen(name) <= kInodeNameChars) return true;
  e.say(kDbNameTooLong);
  return false;
}

// Runs the text of a lookup with its parameters and reads its first row
// into *inode.
int lookup(Connection* connection, const char* text, const char* name, const unsigned char* key,
           Inode* inode, ErrorEntry& e) {
  BoundStatement s;
  SDWORD name_length = 0, key_length = 0;
  // The row is fetched into a local record, so a failed lookup leaves *inode unchanged.
  Inode found;
  std::memset(&found, 0, sizeof found);
  InodeColumns c;
  // The name is bound before the key because the markers of kLookupBelowText stand in that order.
  // A null name or key skips its parameter, which lets one function run all three lookup texts. A
  // lookup that finds no row fails at the fetch and is reported like any other error.
  if (!StmtAllocate(s, connection, e.size, e.text) || !StmtPrepare(s, text, e.size, e.text) ||
      (name != nullptr && !BindText(s, name, kNameColumnSize, &name_length, e)) ||
      (key != nullptr && !BindKey(s, key, &key_length, e)) || !StmtExecute(s, e.size, e.text) ||
      !BindInodeColumns(s.hstmt, kLookupColumns, &found, &c, e) || !StmtFetch(s, e.size, e.text))
    return e.fail();
  SettleInode(&found, c, true);
  *inode = found;
  return 1;
}

}  // namespace

// ---- Types ---------------------------------------------------------------------------

const char* InodeType2Text(int32_t type) {
  return type >= kInodeDirectory && type <= kInodeLink ? kTypeTexts[type] : kTypeTexts[0];
}

int32_t Text2InodeType(const char* text) {
  if (text == nullptr) return kInodeUnknown;
  char lower[kTypeColumnSize + 1];
  size_t n = 0;
  for (; text[n] != '\0'; ++n) {
    // Nine characters fit beside the zero byte. "directory" ends with n at 9, while a tenth
    // character is refused here before it is written.
    if (n == kTypeColumnSize) return kInodeUnknown;
    lower[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[n])));
  }
  lower[n] = '\0';
  for (int32_t t = kInodeDirectory; t <= kInodeLink; ++t) {
    if (std::strcmp(lower, kTypeTexts[t]) == 0) return t;
  }
  return kInodeUnknown;
}

const UCString* InodeType2uc(int32_t type) {
  switch (type) {
    case kInodeDirectory:
      return const_uc_dir;
    case kInodeFile:
      return const_uc_fil;
    case kInodeLink:
      return const_uc_lin;
    default:
      return const_uc_empty;
  }
}

int32_t uc2InodeType(const UCString* text) {
  if (text == nullptr) return kInodeUnknown;
  for (int32_t t = kInodeDirectory; t <= kInodeLink; ++t) {
    // Goes through InodeType2uc, so both directions rely on the same constants.
    if (uc_strcasecmp(text, InodeType2uc(t)) == 0) return t;
  }
  return kInodeUnknown;
}

// ---- Rows ------------------------------------------------------------------------------

int DbInodeInsert(Connection* connection, const unsigned char parent[kInodeKeySize],
                  const char* name, int32_t type, Inode* inode) {
  ErrorEntry e(connection);
  if (parent == nullptr || name == nullptr || inode == nullptr) return 0;
  const char* type_text = InodeType2Text(type);
  // DbGetInodeByName gives these two names a meaning of their own, so a row stored under one of
  // them could not be found by name.
  if (is_dot(name) || is_dots(name)) return 0;
  if (!name_fits(name, e)) return e.fail();
  {
    // The block ends the statement's life before the lookup below allocates its own.
    BoundStatement s;
    SDWORD parent_length = 0, name_length = 0, type_length = 0;
    const bool below = !is_root(parent);
    bool ok = StmtAllocate(s, connection, e.size, e.text) &&
              StmtPrepare(s, below ? kInsertBelowText : kInsertAtRootText, e.size, e.text) &&
              (!below || BindKey(s, parent, &parent_length, e)) &&
              BindText(s, name, kNameColumnSize, &name_length, e) &&
              BindText(s, type_text, kTypeColumnSize, &type_length, e) &&
              StmtExecute(s, e.size, e.text);
    // The new row is the only one with NULLs: the writer holds the write
    // lock until its commit.
    for (const char* text : {kCopyKeyText, kRootLevelTreeKeyText, kTreeKeyBelowText}) {
      // The order of the texts matters, as each uses what the one before has filled in. After a
      // failure `ok` skips the rest, so the entry keeps the first error. Nothing is rolled back
      // here; the insert remains part of the transaction, which is the caller's to end.
      ok = ok && StmtPrepare(s, text, e.size, e.text) && StmtExecute(s, e.size, e.text);
    }
    if (!ok) return e.fail();
  }
  // Reading the row back by name is how the caller gets the key that the database assigned.
  return DbGetInodeByName(connection, parent, name, inode);
}

int DbGetInodeByName(Connection* connection, const unsigned char parent[kInodeKeySize],
                     const char* name, Inode* inode) {
  ErrorEntry e(connection);
  if (parent == nullptr || name == nullptr || inode == nullptr) return 0;
  if (is_root(parent)) {
    // At the root both names mean the root itself, so going up from there stays there.
    if (is_dot(name) || is_dots(name)) {
      root_record(inode);
      return 1;
    }
    if (!name_fits(name, e)) return e.fail();
    return lookup(connection, kLookupAtRootText, name, nullptr, inode, e);
  }
  if (is_dots(name)) {
    // The directory itself, then its parent (the root record at the root
    // level).
    Inode self;
    // A failure needs no e.fail() here, because the inner call has its own entry and has dealt
    // with it. At the root level the parent is NULL, which SettleKey turns into nine zero bytes,
    // so the second call takes the root branch and needs no statement.
    if (!DbGetInodeByName(connection, parent, ".", &self)) return 0;
    return DbGetInodeByName(connection, self.parent, ".", inode);
  }
  if (is_dot(name)) return lookup(connection, kLookupSelfText, nullptr, parent, inode, e);
  if (!name_fits(name, e)) return e.fail();
  return lookup(connection, kLookupBelowText, name, parent, inode, e);
}

int DbDeleteInode(Connection* connection, const unsigned char key[kInodeKeySize]) {
  ErrorEntry e(connection);
  if (key == nullptr) return 0;
  BoundStatement s;
  SDWORD key_length = 0;
  // Deletes by key alone without looking for entries below the row; DbInodeHasEntries answers that
  // question.
  if (!ExecuteWithKey(s, connection, kDeleteText, key, &key_length, e)) return e.fail();
  return 1;
}

int DbInodeHasEntries(Connection* connection, const unsigned char key[kInodeKeySize], int* has) {
  ErrorEntry e(connection);
  if (key == nullptr || has == nullptr) return 0;
  *has = 0;
  BoundStatement s;
  SDWORD key_length = 0;
  if (!ExecuteWithKey(s, connection, kEntriesText, key, &key_length, e)) return e.fail();
  // Fetched directly and not through StmtFetch, because the end of the rows is an answer here and
  // not an error: the call succeeds and *has stays 0. One row is enough to settle the question, so
  // the names are not read.
  const RETCODE rc = SQLFetch(s.hstmt);
  if (rc == SQL_NO_DATA_FOUND) return 1;
  if (!HandleSqlReturn(rc, kSqlTextStillExecuting, MyEnv.henv, connection->hdbc, s.hstmt, e.size,
                       e.text))
    return e.fail();
  *has = 1;
  return 1;
}
