// The functions the kernel gives SQLite for the forms of its dialect that
// SQLite has no word for (dialect.cpp writes the calls), and the growth of
// the implicit row key.
//
// SYSKEY. A table without a key of its own has an implicit 8-byte key,
// made from SQLite's rowid n (from 1) so that it grows with n, as bytes
// compare:
//
//   bytes 1-6   (n - 1) / 65280 as a 48-bit number, high byte first, with
//               the top bit set: byte 1 is never 0
//   byte 7      (n - 1) % 65280 / 255
//   byte 8      (n - 1) % 65280 % 255 + 1: never 0, since the client
//               strips trailing zero bytes of a byte value
//
// so bytes 7-8 tell 65280 consecutive rows apart. SQLite gives a new row
// the largest rowid plus one, which would give a deleted last row's key
// again; a trigger that grow_syskeys() sets on every such table moves a
// new row past the largest key the table has ever had.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <string>

constexpr int kSyskeySize = 8;

// The kernel's own table of the largest key each table has had, by the
// table's name; the catalog does not show it.
inline constexpr char kSyskeyMarksTable[] = "lorva_syskeys";
using Syskey = std::array<uint8_t, kSyskeySize>;

// False for a rowid outside 1 .. 65280 * 2^47.
bool syskey_from_rowid(int64_t rowid, Syskey* out);
// False for bytes that are no key.
bool rowid_from_syskey(const uint8_t* bytes, size_t n, int64_t* out);

// Registers the dialect's functions on a connection:
//   SYSKEY(rowid)          the key of a row; NULL for no rowid
//   SYSKEY_ROWID(key)      the rowid of a key; NULL for anything else
//   CONCATENATE(a, b, ...) the values one behind the other, bytes when
//                          any of them is bytes, else characters; NULL
//                          when any is NULL
bool register_dialect_functions(sqlite3* db);

// The statements that make the new rows of `table` (a table with a rowid)
// grow past every key it has had; run inside the transaction that made
// the table. The table of the largest keys is made when missing.
std::string grow_syskeys(const std::string& table);
