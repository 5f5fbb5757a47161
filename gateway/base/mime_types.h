// The MIME types file named by the parameter `mimetypefile`: read once at
// start-up into the global entry list `mimetypes` (name = extension,
// lower-cased; value = MIME type as written) and looked up by extension.
//
// File rules (plain 8-bit text): lines of at most 254 characters (the rest
// of a longer line is a line of its own); carriage returns and line feeds
// count as blanks and each line is trimmed; empty lines and lines starting
// with '#' are skipped; the first word is a type, every further word an
// extension for it, until a word that starts with '#'. The first line that
// names an extension decides its type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/entries.h"
#include "gateway/base/ucstring.h"

extern uint32_t ncur_mimetypes;
extern Entry* mimetypes;

// Reads the file named by `mimetypefile` into the list (which it starts
// empty). 1, or 0 with a message, the list then freed and empty.
int ReadMimeTypes(uint32_t* count, Entry** entries, size_t errmax, UCString* errbuf);
// Narrows the type of `extension` (compared ignoring case) into out and
// returns 1; 0 with "Mime type was not found, (extension)" when unknown.
int IniGetMimeType(size_t size, char* out, const char* extension, size_t errmax, UCString* errbuf);
