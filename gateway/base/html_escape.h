// Escaping of text that a page reflects inside attribute values and link
// texts: '&', '<', '>' and '"' become "&amp;", "&lt;", "&gt;" and "&quot;",
// so that text from a request can neither end a value nor open markup. The
// fragment writers of html.h write values as they are; callers that hand
// them text from a request escape it first with these.
//
// The escaped text of n characters takes at most kHtmlEscapeGrowth * n
// characters; the *EscapedSize functions give the buffer size that always
// holds it.
#pragma once

#include <cstddef>

#include "gateway/base/ucstring.h"

// Characters of the longest entity.
constexpr size_t kHtmlEscapeGrowth = 6;

// Bytes that hold the escaped form of the 8-bit text with its NUL.
size_t html_ascEscapedSize(const char* text);
// Bytes that hold the escaped form of the UCString with its terminator.
size_t html_EscapedSize(const UCString* text);

// Writes the escaped text into `out` of `size` bytes, always terminated
// (size 0 writes nothing). Returns 1 when all of it fitted, else 0 with the
// part that fitted, never a piece of an entity. A NULL text is empty.
int html_ascEscape(const char* text, size_t size, char* out);
// The same for a UCString into a UCString buffer of `size` bytes; units of
// 256 and more stay as they are.
int html_Escape(const UCString* text, size_t size, UCString* out);
