// The tables of the gateway's database file system, which the gateway
// expects and never creates: their statements, and a set-up that runs them
// on an open ODBC connection (the driver's or the fake one, whichever the
// test program links) and commits.
#pragma once

#include <string>

#include "client/odbc/include/odbc.h"

namespace lorva_test {

inline constexpr char kCreateInodeTable[] =
    "CREATE TABLE Inode (InodeSyskey CHAR(8) BYTE, ParentDirectory CHAR(8) BYTE, Name "
    "VARCHAR(244), Type VARCHAR(9), Container CHAR(8) BYTE, Size INTEGER, DepthFirstKey "
    "CHAR(254) BYTE)";
inline constexpr char kCreateInodeIndex[] = "CREATE INDEX InodeParent ON Inode (ParentDirectory)";
inline constexpr char kCreateContainerTable[] =
    "CREATE TABLE Container (Inode CHAR(8) BYTE, Size INTEGER, Data LONG BYTE, NextContainer "
    "CHAR(8) BYTE)";

// The updates with which the gateway's insert of an entry fills the new
// row's keys, byte for byte (a tab before "( SELECT", a tab and two blanks
// before "FROM", seven blanks before the inner WHERE, five before and five
// after the closing parenthesis): the tests of the gateway expect them, the
// kernel's tests run them.
inline constexpr char kCopyInodeKey[] =
    "UPDATE Inode SET InodeSyskey = SYSKEY WHERE InodeSyskey IS NULL";
inline constexpr char kRootLevelTreeKey[] =
    "UPDATE inode SET DepthFirstKey = substr(InodeSyskey, 7, 2) WHERE ((DepthFirstKey IS NULL) "
    "AND (ParentDirectory IS NULL))";
inline constexpr char kTreeKeyBelowParent[] =
    "UPDATE inode SET DepthFirstKey = \t( SELECT (a.DepthFirstKey & substr(b.InodeSyskey, 7, 2)) "
    "\t  FROM inode a, inode b       WHERE b.DepthFirstKey IS NULL AND b.parentdirectory = "
    "a.InodeSyskey     )     WHERE DepthFirstKey IS NULL";
// The whole tree in depth-first order (two blanks before FROM).
inline constexpr char kWholeTreeListing[] =
    "SELECT Name, InodeSyskey, decode(ParentDirectory,NULL,X'00',ParentDirectory), Type, Size  "
    "FROM Inode ORDER BY DepthFirstKey";

// Runs the three statements, each on a statement of its own, then commits.
// False with the failing call and its diagnostic in *error.
bool CreateFileSystemTables(HENV henv, HDBC hdbc, std::string* error);

}  // namespace lorva_test
