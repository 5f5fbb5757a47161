// The rule for names that reach SQL text and cannot be parameters: table
// and column names taken from forms, from the data-entry administration
// table or from the table-definition editor. Values never go into SQL text;
// only names that pass this rule do.
//
// A name is a letter followed by at most 17 letters, digits or underscores
// (18 characters in all), in ASCII; an owner prefix "owner." of the same
// form is allowed where the caller allows it.
#pragma once

#include <cstddef>

#include "gateway/base/ucstring.h"

// Longest identifier, in characters.
constexpr size_t kSqlIdentifierMax = 18;

// True when `text` is an identifier (with allow_owner, also owner.name).
// NULL and the empty text are no identifiers.
bool IsSqlIdentifier(const char* text, bool allow_owner);
bool uc_IsSqlIdentifier(const UCString* text, bool allow_owner);
