// The event texts through which every page-generator command reports:
// ON-ERROR after a failure, ON-SUCCESS after a statement without rows or an
// include, ON-NOTFOUND after a query without rows. An event text is the
// template's own markup; the placeholder $SQL_MSG in it stands for the
// message of the event. Without an event text the message itself goes into
// the page.
//
// A message is data (a database's or the system's text, which may hold
// what a request or a stored value put there): it is HTML-escaped (& < > ")
// wherever it lands in the page. The event text stays as written.
#pragma once

#include <cstddef>

#include "gateway/base/cgi.h"
#include "gateway/base/ucstring.h"

// Writes the event text with every $SQL_MSG replaced by the escaped message
// (NULL: by nothing); without an event text the escaped message alone, and
// without either nothing. When memory for the replaced text cannot be had,
// "Malloc failed." goes out instead.
void gpg_sql00_ON(OutputHandle* fh, const UCString* text, const UCString* message);
// The same with an 8-bit message.
void gpg_sql00_ON_asc(OutputHandle* fh, const UCString* text, const char* message);

// Copies `text` into `out` (`size` bytes, at most size/2 - 1 characters,
// always terminated; a NULL out or a size below 2 writes nothing), replacing
// the keyword and the escape string:
//  - where the keyword stands (compared ignoring case) and the character
//    after it is no ASCII letter (the end of the text, a unit above 255 or a
//    non-letter), the value (NULL: nothing) goes out and the copy goes on
//    behind the keyword;
//  - where the escape string stands (outside a keyword), it is dropped and
//    the character after it goes out as it is, whatever it is; an escape
//    string that ends the text is dropped;
//  - every other character is copied.
// An empty or NULL keyword copies the whole text; a NULL text writes
// nothing. Returns the characters of the whole result, also when it did not
// fit, so that a first call with no buffer tells the size.
size_t Substitute(UCString* out, size_t size, const UCString* text, const UCString* keyword,
                  const UCString* value, const UCString* escape);
