// Operating-system command lines given through the call interface, display
// attribute sets and colour numbers.
//
// A command line marks an operating-system command with a leading "!" or the
// word EXEC; "!&" or EXEC ASYNC asks for an asynchronous run. The analysis
// takes such a line apart into the two flags and the command text that the
// runtime environment runs.
#pragma once

#include <cstdint>

// Size of the command line field and of the command field.
inline constexpr int32_t exec_line_size = 4096;
inline constexpr int32_t exec_command_size = 512;

// Analyses the first `length` characters of the 4096-byte line: the
// 512-byte command field gets the command text (blank-padded), `synchronous`
// 1 (default) or 0 for an asynchronous command, `is_command` 1 when the line
// marks an operating-system command. A rest longer than 512 characters
// breaks the bounds of the move and ends the process through sqlabort.
void s70execanalyze(const char* line, int16_t length, char* command, uint8_t& synchronous,
                    uint8_t& is_command);

// At `pos`: the word exec in either case sets `is_command` to 1 and moves
// past it; then, after blanks, the word async sets `synchronous` to 0 and
// moves past it and the blanks behind it.
void sp70_check_exec(const char* line, int16_t length, int32_t& pos, uint8_t& is_command,
                     uint8_t& synchronous);

// At `pos`: the word cms in either case sets `flag` to 1 and moves past it
// and the blanks behind it.
void sp70_check_cms(const char* line, int16_t length, int32_t& pos, uint8_t& flag);

// Skips blanks from `pos`; `found` tells whether pos then stands on a
// non-blank character within the length.
void sp70_next_nonblank(const char* line, int16_t length, int32_t& pos, uint8_t& found);

// Attribute set (members 0 to 7 at bits 0 to 7; 0 to 5 are display
// attributes) to an integer: the sum of 2^i over the members 0 to 5.
void s70attrtoint1(uint8_t attributes, uint8_t& value);

// Integer to attribute set: 0 to 63 give the set of their one bits, 64 and
// above all six display attributes.
void s70int1toattr(uint8_t& attributes, uint8_t value);

// Colour numbers 0 to 8.
inline constexpr uint8_t colour_highest = 8;

// The integer equals the colour.
void s70colorint1(uint8_t colour, uint8_t& value);

// The colour equals the integer 0 to 8; any other integer stops the process
// after a line on standard error.
void s70int1color(uint8_t& colour, uint8_t value);
