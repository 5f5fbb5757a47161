// Blank-padded fields: the fixed-width, unterminated text fields that every
// interface of the client stack passes, and the two conversions between them
// and the zero-ended texts used inside the runtime environment.
#pragma once

// Widths of the blank-padded fields that the runtime environment passes.
constexpr int sql_servernode_width = 64;
constexpr int sql_serverdb_width = 18;
constexpr int sql_component_width = 64;
constexpr int sql_errtext_width = 40;
constexpr int sql_hostfile_width = 64;
constexpr int sql_command_width = 512;
constexpr int sql_termid_width = 18;
constexpr int sql_charset_width = 18;
constexpr int sql_user_width = 18;
constexpr int sql_sqlmode_width = 8;
constexpr int sql_connect_dbname_width = 8;  // database names of a TCP connect packet

// Field to text: writes the field's text without its trailing blanks into
// `dest` (at least width + 1 bytes) and zeroes every byte behind the text up
// to and including position `width`. `dest` may be `src` when that buffer
// holds width + 1 bytes. A width below 1 writes a single zero byte.
void sql47_ptoc(char* dest, const char* src, int width);

// Text to field: copies the bytes of the zero-ended `src` up to its zero
// byte or up to `width`, whichever comes first, and fills the rest of the
// field with blanks. A longer text is cut without report; the field is never
// terminated. A width below 1 writes nothing.
void sql47_ctop(char* dest, const char* src, int width);

// The error text of a call: `text` as a field of sql_errtext_width.
void sql_set_errtext(char* errtext, const char* text);

// The error text of a call that did not fail: all blanks.
void sql_blank_errtext(char* errtext);
