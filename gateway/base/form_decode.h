// Decoding of url-encoded form data into entry lists, the older
// whole-request reader kept beside it, and the coded form variable: the hex
// coding in which the gateway carries arbitrary byte strings (such as the
// design dialogue's context) in form fields.
//
// Decoding works in place on the text it is given. A piece is the text
// between two '&' (found before any decoding, so "%26" does not split);
// within a piece every '+' becomes a blank, every '%' with two characters
// after it becomes the byte that x2c gives, and every carriage return right
// before a line feed is dropped. A '%' with fewer than two characters left
// in its piece stays as it stands: the decoder never reads past its piece.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/cgi.h"
#include "gateway/base/entries.h"
#include "gateway/base/ucstring.h"

// Capacity step of the body buffer of Cgi2Entries.
constexpr size_t kPostChunk = 2048;
// Buffer of the older whole-request reader, in characters.
constexpr size_t kFormInputMax = 400000;

// Reads the POST body (through in->ReadPost) and then the query text
// (through in->QueryString, decoded in place) into the list, body fields
// first. Returns 1, or 0 with a message ("Malloc failed.").
int Cgi2Entries(RequestInput* in, uint32_t* count, Entry** entries, size_t errmax,
                UCString* errbuf);
// Decodes an 8-bit text in place into entries appended to the list; `form`
// is 1 for 8-bit text (0, UCS-2 input, is refused). Returns 1, or 0 with the
// appender's message.
int CuString2Entries(char* text, int form, uint32_t* count, Entry** entries, size_t errmax,
                     UCString* errbuf);

// Position, counted from 1, of the first `c` among the first n bytes; 0 when
// absent or n is 0.
uint32_t GetPos(const char* bytes, uint32_t n, char c);
// Turns every '+' among the first n bytes into a blank, in place.
void Nplus2space(uint32_t n, char* bytes);
// Decodes the escapes among the first n bytes in place and stores the new
// length. A '%' with fewer than two bytes after it within n stays as is.
void Nunescape_url(uint32_t n, char* bytes, uint32_t* new_len);
// Removes every carriage return directly followed by a line feed within the
// n bytes, in place, and stores the new length.
void crlf2lf(uint32_t n, char* bytes, uint32_t* new_len);
// The byte that two characters encode: each counts as c - 48 when it is at
// most 64 as a signed byte, else as (c with bit 5 cleared) - 55.
char x2c(const char* two);

// The older whole-request reader (CGI environment and standard input).
// Returns 0 when the form was read (also for a POST body of another content
// type, which yields no entries), 1 when there is no usable request or the
// parse failed; writes no messages.
int get_form_input(uint32_t* count, Entry** entries);
// Different lengths: length of a minus length of b; equal lengths: 0 when
// equal ignoring case, else 1.
int stricmp(const char* a, const char* b);
// Decodes escapes in place up to the terminator, dropping every escape that
// decodes to a carriage return, and terminates the result.
void unescape_url(char* text);
// Turns '+' into blanks in place; returns the text's length.
int plustospace(char* text);

// ---- Coded form variables ------------------------------------------------------
// n bytes are written as 2n upper-case hexadecimal digits, high nibble first;
// a UCString is coded byte by byte as it lies in memory.

// 2n.
uint32_t cu_CodedFormVarLength(const unsigned char* bytes, uint32_t n);
// Stores digit i of the coding of the n bytes and returns 1; 0 when i/2 is
// not below n.
int cu_CodedFormVar(uint32_t i, const unsigned char* bytes, uint32_t n, char* digit);
// n/2, rounded down.
uint32_t cu_DecodedFormVarLength(const char* digits, uint32_t n);
// Stores byte i decoded from digits 2i and 2i+1 and returns 1; 0 when n is
// not above 2i + 1. The digits are not validated: "0"-"9" and "A"-"F"
// decode, lower-case letters do not.
int cu_DecodedFormVar(uint32_t i, const char* digits, uint32_t n, unsigned char* byte);
// The same on UCString digits (a unit of 256 or more counts as 0).
int cu_DecodedUcFormVar(uint32_t i, const UCString* digits, uint32_t n, unsigned char* byte);
