// The listings of the Inode table (see inode_listings.h): their statement
// texts, built from pieces in a buffer of 1024 bytes.
#include "gateway/db/inode_listings.h"

#include "gateway/base/ucstring.h"
#include "gateway/db/inode_statements.h"

namespace {

// Builds the SELECT of four listings and leaves the ODBC work to OpenListing, FetchListing and
// CloseListing. The select, fetch and deselect of one listing pass the same creator constant, by
// which a Result of another listing is refused. The column numbers given to a fetch have to match
// the text its select used: kEntriesColumns goes with kEntriesSelect, kTreeColumns with the
// others. The texts can be built in local buffers because OpenListing executes them before it
// returns.
constexpr size_t kTextSize = 1024;

const char* const kOrders[] = {
    "ORDER BY Name ASC",  "ORDER BY Name DESC", "ORDER BY Size ASC",
    "ORDER BY Size DESC", "ORDER BY Type ASC",  "ORDER BY Type DESC",
};
// Has to equal the number of texts in kOrders, since it is the bound tested before the order code
// is used as an index.
constexpr uint16_t kOrderCount = 6;
// A row's DepthFirstKey is its parent's with two bytes appended, so byte order gives 0001, then
// its entry 00010005, then the sibling 0002.
constexpr const char kTreeOrder[] = "ORDER BY DepthFirstKey";

// The entries of one directory.
constexpr const char kEntriesSelect[] = "SELECT SYSKEY, Parentdirectory, Name, Type, Size ";
// The numbers stand for key, parent, name, type, size and container; the 0 leaves the container
// unbound.
constexpr InodeColumnOrder kEntriesColumns = {1, 2, 3, 4, 5, 0};

// The whole tree, the directories and the files: the parent of a
// root-level row as the byte 0.
constexpr const char kTreeText[] =
    "SELECT Name, InodeSyskey, decode(ParentDirectory,NULL,X'00',ParentDirectory), Type, Size  "
    "FROM Inode ORDER BY DepthFirstKey";
// Selects the same columns in the same order as kTreeText, so that kTreeColumns fits both.
constexpr const char kTreeSelect[] =
    "SELECT Name, InodeSyskey, decode(ParentDirectory,NULL,X'00',ParentDirectory), Type, Size ";
// Name is selected first here, so the key is column 2, the parent 3 and the name 1.
constexpr InodeColumnOrder kTreeColumns = {2, 3, 1, 4, 5, 0};

bool is_root(const unsigned char key[kInodeKeySize]) { return key[0] == 0; }

}  // namespace

// ---- The entries of one directory ---------------------------------------------------

int DbSelectInodeByDirectoryOrder(Connection* connection,
                                  const unsigned char directory[kInodeKeySize], Result** result,
                                  uint16_t order) {
  // OpenListing, which otherwise clears *result, is not reached on this path, so it is cleared
  // here.
  if (directory == nullptr) {
    if (result != nullptr) *result = nullptr;
    return 0;
  }
  char text[kTextSize];
  const bool root = is_root(directory);
  // In SQL a comparison with NULL matches no row, so the root level needs IS NULL. That text has
  // no parameter marker, which is why no key is passed for it below.
  strcpymax(sizeof text, text, kEntriesSelect, "FROM Inode ", "WHERE Parentdirectory ",
            root ? "IS NULL" : "= ?", nullptr);
  // The separate blank is needed because the text so far ends in "?" or "NULL". Order code 2 below
  // the root gives "WHERE Parentdirectory = ? ORDER BY Size ASC".
  if (order < kOrderCount) strcatmax(sizeof text, text, " ", kOrders[order], nullptr);
  return OpenListing(connection, text, root ? nullptr : directory, kResultDirectory, result);
}

int DbSelectInodeByDirectory(Connection* connection, const unsigned char directory[kInodeKeySize],
                             Result** result) {
  return DbSelectInodeByDirectoryOrder(connection, directory, result, kInodeDefaultOrder);
}

int DbFetchInodeByDirectory(Result* result, Inode* inode) {
  return FetchListing(result, kResultDirectory, kEntriesColumns, inode);
}

int DbDeselectInodeByDirectory(Result* result) { return CloseListing(result, kResultDirectory); }

// ---- The whole tree ------------------------------------------------------------------

int DbSelectInode(Connection* connection, Result** result) {
  return OpenListing(connection, kTreeText, nullptr, kResultTree, result);
}

int DbFetchInode(Result* result, Inode* inode) {
  return FetchListing(result, kResultTree, kTreeColumns, inode);
}

int DbDeselectInode(Result* result) { return CloseListing(result, kResultTree); }

// ---- Every directory -------------------------------------------------------------------

int DbSelectDirsOnlyOrder(Connection* connection, Result** result, uint16_t order) {
  char text[kTextSize];
  // lower() accepts any case of the stored type, as Text2InodeType does when the fetched row is
  // converted.
  strcpymax(sizeof text, text, kTreeSelect, "FROM Inode ", "WHERE lower(Type) = 'directory' ",
            order < kOrderCount ? kOrders[order] : kTreeOrder, nullptr);
  return OpenListing(connection, text, nullptr, kResultDirectories, result);
}

int DbSelectDirsOnly(Connection* connection, Result** result) {
  return DbSelectDirsOnlyOrder(connection, result, kInodeDefaultOrder);
}

int DbFetchDirsOnly(Result* result, Inode* inode) {
  return FetchListing(result, kResultDirectories, kTreeColumns, inode);
}

int DbDeselectDirsOnly(Result* result) { return CloseListing(result, kResultDirectories); }

// ---- The files of one directory ------------------------------------------------------------

int DbSelectFilesOnlyOrder(Connection* connection, const Inode* directory, Result** result,
                           uint16_t order) {
  if (directory == nullptr) {
    if (result != nullptr) *result = nullptr;
    return 0;
  }
  char text[kTextSize];
  const bool root = is_root(directory->key);
  // For order code 0 below the root the pieces join to "WHERE ((lower(Type) = 'file') AND
  // (ParentDirectory = ?)) ORDER BY Name ASC".
  strcpymax(sizeof text, text, kTreeSelect, "FROM Inode ",
            "WHERE ((lower(Type) = 'file') AND (ParentDirectory ", root ? "IS NULL" : "= ?", ")) ",
            order < kOrderCount ? kOrders[order] : kTreeOrder, nullptr);
  return OpenListing(connection, text, root ? nullptr : directory->key, kResultFiles, result);
}

int DbSelectFilesOnly(Connection* connection, const Inode* directory, Result** result) {
  return DbSelectFilesOnlyOrder(connection, directory, result, kInodeDefaultOrder);
}

int DbFetchFilesOnly(Result* result, Inode* inode) {
  return FetchListing(result, kResultFiles, kTreeColumns, inode);
}

int DbDeselectFilesOnly(Result* result) { return CloseListing(result, kResultFiles); }
