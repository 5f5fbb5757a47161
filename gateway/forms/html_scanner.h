// The HTML scanner of uploaded data-entry forms. It knows just enough HTML
// for them: the start tags of BODY, FORM, INPUT, TEXTAREA, SELECT and
// OPTION, the end tags of BODY, FORM, SELECT and OPTION, the attribute
// names that matter inside those tags, attribute values, comments, and
// everything else as plain text. It reports each token's number
// (html_tokens.h), its bytes and its byte offset, so that later stages can
// rewrite the page in place.
//
// The scanner reads the page as the bytes of its UCS-2 text, low byte
// first, through an input hook. Every character of a rule stands for that
// character followed by a zero byte, and letters match either case, so
// widened 8-bit text matches character by character; units of 256 and more
// are scanned by the same byte rules. At each point the longest match wins,
// and of two equally long the earlier rule. Outside the recognised start
// tags every word, "=", quote and ">" is plain text (TEXT_TEXT); inside
// them keywords, identifiers, numbers, quoted strings and runs of other
// bytes (NONWHITESEQ) are told apart. Comments are skipped whole; blanks,
// tabs, line feeds (which count the lines) and stray bytes are skipped.
//
// Cases the rules leave open, decided here:
// - "<!--" starts a comment when two more bytes follow that are not the
//   character ">"; a comment or a quoted string still open at the end of
//   the input runs to the end (the string's token then lacks its closing
//   quote, which the grammar never accepts before a ">" anyway);
// - a line-feed byte that is not followed by a zero byte is skipped as one
//   byte and counts no line.
//
// The scanner state is process-wide: one page is scanned at a time (under
// the parser's exclusion object).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// An input hook: stores at most `max` bytes of UCS-2 text into `buffer` and
// their number into *count; 0 at the end of the input.
using LexInputHook = void (*)(char* buffer, size_t* count, size_t max);

// The most the scanner asks a hook for at a time.
constexpr size_t kLexReadSize = 8192;
// Inputs end here: offsets in bytes and characters stay 32-bit.
constexpr int64_t kLexMaxBytes = INT32_MAX - 1;

// ---- Scanner state -----------------------------------------------------------------

extern int32_t InTag;              // 1 inside a recognised start tag
extern int32_t CurrentLine;        // line number for messages, from 1
extern int32_t CurrentOffset;      // byte offset of the first byte not scanned
extern int32_t PrevCurrentOffset;  // byte offset at which the last match began
extern int32_t TraceLex;           // the token trace switch
extern const char* yytext;         // the bytes of the last match, NUL-ended
extern int32_t yyleng;             // their number
extern FILE* yyin;                 // OUR_YY_INPUT's stream; NULL: standard input
extern LexInputHook NEW_YY_INPUT;  // the hook that fills the scanner

// ---- Operations --------------------------------------------------------------------

// The next token number, 0 at the end of the input; its bytes are in
// yytext/yyleng and its start in PrevCurrentOffset.
int yylex();
// Both set line 1, offset 0, previous offset -1 and InTag 0, forget the
// input read so far, and free the last parse result (the element chain and
// the value list); 1. The input hook stays as it is bound.
int InitLex();
int ExitLex();
void TraceLexOn();
void TraceLexOff();
// Asked at the end of the input whether more follows: 1 (no).
int yywrap();

// The default hook: reads bytes from yyin (standard input unless set) and
// stores each followed by a zero byte, so that 8-bit text arrives as UCS-2;
// stops at `max` or at the end of the stream. A buffer may end between a
// byte and its zero byte: the zero comes first in the next call.
void OUR_YY_INPUT(char* buffer, size_t* count, size_t max);

// A hook reports that its input cannot be delivered whole (the text of a
// file input cannot grow): the scanner ends the input here and the parse
// fails with the message (a static text). Cleared by InitLex.
void LexSetInputError(const char* message);
// The message of the input's failure, NULL while there is none.
const char* LexInputError();
