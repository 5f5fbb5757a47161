// The parameter file lorva.ini: where it is found, its reader, and the
// lookups by key through which every other module gets its settings.
//
// The file is read once at start-up into the global entry list `inipars`
// (key = name, value = value, in file order; duplicate keys kept, lookups
// return the first, keys compared ignoring case). It lives in the directory
// named by LORVAINI, or "/etc/LorVA" when that is unset or empty.
//
// Reader rules (plain 8-bit text, no comment syntax): white space before a
// token is skipped; a token starting with '[' runs to the next ']' and is a
// section header, which must be "lorva" (ignoring case and surrounding
// white space) or the file is refused; any other token is a key running to
// the next '=' (blanks and line ends inside it are part of it, at most 103
// characters); after the '=' all white space is skipped, line ends
// included; the value runs to the end of its line, at most 100 characters,
// a carriage return and trailing blanks included. A longer value refuses
// the whole file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/entries.h"
#include "gateway/base/ucstring.h"

// The parameter file's pairs; filled by InitIniPar, freed by ExitIniPar.
extern uint32_t ncur_inipars;
extern Entry* inipars;

// Limits of the reader.
constexpr size_t kIniPathSize = 100;     // "<dir>/lorva.ini" with its terminator
constexpr size_t kIniMaxDirLen = 89;     // longest LORVAINI directory
constexpr size_t kIniMaxKeyLen = 103;    // longest key
constexpr size_t kIniMaxValueLen = 100;  // longest value
inline constexpr const char kIniDefaultDir[] = "/etc/LorVA";
inline constexpr const char kIniFileName[] = "lorva.ini";

// Reads the parameter file into inipars, then the MIME types file into
// mimetypes (mime_types.h). 1, or 0 with the failing reader's message; on a
// failure both lists are freed and left empty.
int InitIniPar(size_t errmax, UCString* errbuf);
// Frees both lists and leaves them empty.
void ExitIniPar();

// Reads the parameter file into the list (which it starts empty). 1, or 0
// with a message; on 0 the list is freed and empty.
int ReadIniPars(uint32_t* count, Entry** entries, size_t errmax, UCString* errbuf);

// Narrows the value of `key` into out (cut to size - 1 characters) and
// returns 1; 0 with "Parameter not found (retrieving `key')." when missing.
int IniReadPar(const char* key, size_t size, char* out, size_t errmax, UCString* errbuf);
// The same with a UCString key and result (copied within size bytes).
int uc_IniReadPar(const UCString* key, size_t size, UCString* out, size_t errmax, UCString* errbuf);

// The default database (kind other than 1: servernode, serverdb, user,
// password) or the data-entry database (kind 1: deservernode, deserverdb,
// deuser, depassword). The node is optional (left empty when missing; its
// message stays in errbuf); the others are required: the first missing one
// ends the call with 0 and the reader's message.
int uc_IniReadDefaultDB(int kind, size_t node_size, UCString* node, size_t db_size, UCString* db,
                        size_t user_size, UCString* user, size_t password_size, UCString* password,
                        size_t errmax, UCString* errbuf);
int IniReadDefaultDB(int kind, size_t node_size, char* node, size_t db_size, char* db,
                     size_t user_size, char* user, size_t password_size, char* password,
                     size_t errmax, UCString* errbuf);
