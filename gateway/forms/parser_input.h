// Parser inputs: the page source that a parse reads, an open file, a file
// name or a UCString text, and the scanner's input hooks over it. A page
// read from a file is collected into the input's text on the way, so that
// the caller can show, store or rewrite it after the parse.
//
// Results: 1 for success, 0 with one message in errmax/errbuf; every entry
// point answers "Internal Error, Parser NOT initialized" before ParserInit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "gateway/base/ucstring.h"

struct ParserInput {
  uint32_t kind;         // always 1
  FILE* file;            // owned; NULL for a text input
  UCString* text;        // owned: the text given, or the text collected from the file
  uint32_t length;       // characters of the text (see SetParserInput)
  uint32_t read_offset;  // characters already handed to the scanner
  size_t capacity;       // bytes allocated for a collected text
};

inline constexpr const char kParserInputSources[] = "Could not initialize input for parser.";

// Makes an input from exactly one of the three sources, else "Could not
// initialize input for parser.". A file name is opened for reading in
// binary mode; when it does not open: "Error on file-open <reason>" and
// *file_error = 1. No memory: the file is closed, "Could not initialize
// parser Malloc failed.<reason>". Every other failure sets *file_error to 0;
// success leaves it alone. The input takes over a file given and a text
// given (which must come from malloc); the length of a text given counts its
// terminating zero unit as one more character, so that the scanner reads it
// as the page's last character.
int SetParserInput(FILE* file, const char* file_name, UCString* text, ParserInput** input,
                   int* file_error, uint16_t errmax, UCString* errbuf);
// Closes the input's file, frees its text and the input, and unbinds the
// scanner from it; 1 (NULL is accepted). Before ParserInit the input is
// freed all the same and the result is 0 with the message.
int ExitParser(ParserInput* input, uint16_t errmax, UCString* errbuf);
// The input's text (owned by the input; NULL before a file was read) and
// its length in characters.
UCString* GetParserInputBuffer(const ParserInput* input);
uint32_t GetParserInputBufferLength(const ParserInput* input);

// Binds the scanner's input hook to the input: its text through
// ParserInputUcBufferRoutine when it has one, else its file through
// ParserInputFileRoutineAscii, else the scanner's default hook.
void InitForParserInputFileRoutineAscii(ParserInput* input);
// The hook of a text: the next characters from the read offset, at most
// max / 2 of them; 0 at the length.
void ParserInputUcBufferRoutine(char* buffer, size_t* count, size_t max);
// The hook of a file: reads at most max / 2 bytes, widens each byte b to
// the unit (b, 0) and appends the units to the input's text (kept
// terminated; the length grows with it). When the text cannot grow, the
// parse ends with "Malloc failed." (LexSetInputError) and nothing more is
// delivered.
void ParserInputFileRoutineAscii(char* buffer, size_t* count, size_t max);

// For tests: after `successes` more successful growths of a collected text,
// every growth fails until this is called again (a negative count: none
// fails).
void ParserInputFailGrowthAfter(int32_t successes);
