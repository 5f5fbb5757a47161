// Page-generator template tags. A template is a text (usually HTML) in
// which commands stand inside comments: "<!--", directly the tag name (such
// as SQL_TAB), the command's text, "-->". This finds the comments of a
// template, decides which are tags, and makes a GenPgInfo per tag with its
// location, command number and text; the tags that take parameters
// (SQL_EXEC, SQL_CONNECT, SQL_CLOSE, SQL_RESULT, SQL_DEBUG) get their
// name = value pairs as an entry list named "SQL_NV_<NAME>". It also holds
// the table of command and parameter names by command number that the page
// generator runs its commands by.
//
// A comment is a tag when it begins with "<!--" and a tag name (the longest
// that fits, names in capitals only), and either nothing follows the name
// but "-->", or the character behind the name and the one before "-->" are
// each a blank, tab, line feed or carriage return. A template holding a
// zero unit has no tags.
//
// Parameters: name = value, names of letters only compared ignoring case,
// blanks allowed around "="; a value is bare (to the next white space) or
// quoted (to the next double quote, blanks included); inside a value ""
// and \" stand for one double quote, except at its very first character.
// An unknown name, a missing "=" or value, or a quoted value left open
// leaves the tag without entries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "gateway/base/entries.h"
#include "gateway/base/ucstring.h"
#include "gateway/forms/html_records.h"
#include "gateway/forms/parser_input.h"

// ---- Commands ----------------------------------------------------------------------

// Command numbers: the 1-based positions in GpgCommandTextArray.
enum GpgCommand : int32_t {
  kGpgSqlTab = 1,
  kGpgSqlTxt,
  kGpgSqlTabCvn,
  kGpgSqlTxtCvn,
  kGpgSqlOsfile,
  kGpgSqlDbfile,
  kGpgSqlEcho,
  kGpgSqlByte,
  kGpgSqlByteCvn,
  kGpgSqlOnerror,
  kGpgSqlOnsuccess,
  kGpgSqlTabOption,
  kGpgSqlTabNohead,
  kGpgSqlTabHead,
  kGpgSqlList,
  kGpgSqlListFormat,
  kGpgSqlListLead,
  kGpgSqlListTrail,
  kGpgSqlListStartrow,
  kGpgSqlListMaxrows,
  kGpgSqlExec,  // 21
  kGpgSqlConnect,
  kGpgSqlClose,
  kGpgSqlOnnotfound,
  kGpgNvServernode,  // 25
  kGpgNvServerdb,
  kGpgNvUser,
  kGpgNvPassword,
  kGpgNvSession,
  kGpgNvResult,
  kGpgNvStatement,
  kGpgSqlResult,  // 32
  kGpgNvStartrow,
  kGpgNvMaxrows,
  kGpgNvHead,
  kGpgNvFormat,
  kGpgNvLead,
  kGpgNvTrail,
  kGpgSqlListCvn,  // 39
  kGpgNvCount,
  kGpgSqlDebug,  // 41
  kGpgNvValue,
  kGpgNvLevel,
};

constexpr int32_t kGpgCommandCount = 43;
constexpr size_t kGpgCommandNameSize = 100;
// The names by command number - 1, 8-bit and as UCStrings.
inline constexpr char GpgCommandTextArray[kGpgCommandCount][kGpgCommandNameSize] = {
    "SQL_TAB",           "SQL_TXT",         "SQL_TAB_CVN",     "SQL_TXT_CVN",
    "SQL_OSFILE",        "SQL_DBFILE",      "SQL_ECHO",        "SQL_BYTE",
    "SQL_BYTE_CVN",      "SQL_ONERROR",     "SQL_ONSUCCESS",   "SQL_TAB_OPTION",
    "SQL_TAB_NOHEAD",    "SQL_TAB_HEAD",    "SQL_LIST",        "SQL_LIST_FORMAT",
    "SQL_LIST_LEAD",     "SQL_LIST_TRAIL",  "SQL_LIST_STARTROW", "SQL_LIST_MAXROWS",
    "SQL_EXEC",          "SQL_CONNECT",     "SQL_CLOSE",       "SQL_ONNOTFOUND",
    "SQL_NV_SERVERNODE", "SQL_NV_SERVERDB", "SQL_NV_USER",     "SQL_NV_PASSWORD",
    "SQL_NV_SESSION",    "SQL_NV_RESULT",   "SQL_NV_STATEMENT", "SQL_RESULT",
    "SQL_NV_STARTROW",   "SQL_NV_MAXROWS",  "SQL_NV_HEAD",     "SQL_NV_FORMAT",
    "SQL_NV_LEAD",       "SQL_NV_TRAIL",    "SQL_LIST_CVN",    "SQL_NV_COUNT",
    "SQL_DEBUG",         "SQL_NV_VALUE",    "SQL_NV_LEVEL",
};
struct UcGpgCommandName {
  UCString text[2 * kGpgCommandNameSize];
};
extern const std::array<UcGpgCommandName, kGpgCommandCount> UcGpgCommandTextArray;

// "<!--" and a tag name, per tag token 295 to 321; `length` in bytes.
struct CommentTag {
  uint32_t length;
  UCString text[48];
  int32_t token;
};
constexpr int32_t kCommentTagCount = 27;
extern const std::array<CommentTag, kCommentTagCount> CommentTags;

// The parameter names with their command numbers, ended by an entry
// without a name.
struct SqlExecTag {
  const char* name;
  int32_t command;
};
constexpr int32_t kSqlExecTagCount = 16;
extern const SqlExecTag SqlExecTags[kSqlExecTagCount + 1];

// ---- Tags --------------------------------------------------------------------------

// One tag; a chain in template order owns the texts and entry lists.
struct GenPgInfo {
  int32_t offset;        // characters from the template's start to the "<"
  int32_t length;        // characters of the comment, "<!--" to "-->"
  int32_t command;       // GpgCommand
  int32_t reserved;
  const char* tag_name;  // the token's name (static)
  int32_t text_length;   // characters of the text
  UCString* text;        // between the tag name and "-->", blanks kept
  uint32_t entry_count;  // the parameters of SQL_EXEC, SQL_CONNECT,
  Entry* entries;        // SQL_CLOSE, SQL_RESULT and SQL_DEBUG
  GenPgInfo* next;
};

// Reads the whole template of the input and finds its tags: 1 with the
// chain (NULL when there is no tag). An input with a file has the file read
// into its text and length (CreateBuffer); an input without a file uses its
// text, the terminator that its length counts left out. 0 without message
// when nothing could be read (an empty file) or the input is NULL; 0 with
// "Internal Error, Parser NOT initialized" before ParserInit.
int ParseGenPg(ParserInput* input, GenPgInfo** chain, uint16_t errmax, UCString* errbuf);
// The file's bytes widened into a new terminated text (each byte b the unit
// (b, 0), zero bytes included) and its length in characters; 1, or 0 for an
// empty file, a read error, a file of more than kTemplateMaxChars or a
// failed allocation (nothing kept).
int CreateBuffer(FILE* file, UCString** text, uint32_t* length);
constexpr uint32_t kTemplateMaxChars = (INT32_MAX - 1) / 2;
// The Values (token = the tag, text = the whole comment, offset and length
// in characters) of the tags of a text of `length` characters, in order;
// 1 when there is at least one. A text whose length is not `length` (a zero
// unit in it) has none.
int GenPgTags(const UCString* text, uint32_t length, Value** list);
// 1 when the text (text_bytes long) begins with the tag's bytes.
int IsTag(const UCString* text, size_t text_bytes, const UCString* tag, size_t tag_bytes);
// The tag token of a comment (bytes long, "<!--" to "-->"), or 261
// (COMMENT) when it is no tag.
int32_t CheckCommentTag(const UCString* comment, size_t bytes);
// The GenPgInfo chain of tag Values; an allocation failure ends the chain
// before the record that failed.
GenPgInfo* CreateGenpgInfo(const Value* list);

// Parses name = value pairs to the end of the text (the length is not
// read): 1 with the entries, or 0 with none.
int GetSqlExecNameValues(const UCString* text, uint32_t length, uint32_t* count, Entry** entries);
// The first character that is no white space (units below 256), NULL at the
// end of the text.
const UCString* uc_skipspace(const UCString* pos);
// skip = characters of white space, length = the letters behind them; 1
// when there is at least one letter.
int GetName(const UCString* pos, uint32_t* skip, uint32_t* length);
// skip = characters of white space before "=", length 1; 1 when "=" follows.
int GetIs(const UCString* pos, uint32_t* skip, uint32_t* length);
// A bare or quoted value behind white space: skip = its characters, length
// = the characters the value takes in the text (quotes included), quoted,
// and its text (a new terminated UCString the caller frees). 0 (no text)
// for no value or a quoted value without its closing quote.
int GetValue(const UCString* pos, uint32_t* skip, uint32_t* length, int* quoted, UCString** text);
// Appends one unit to a growing terminated text (`used` characters in a
// block of `size` bytes; *text NULL to start); 0 when it cannot grow.
int AddChar(UCString** text, unsigned unit, uint32_t* used, uint32_t* size);
// 1 with the command number when the name (length characters) is one of the
// parameter names, compared ignoring case and of full length.
int WhatSqlExecTag(const UCString* name, uint32_t length, int32_t* command);

// Frees every record of the chain with its text and entry list.
void DeleteGenPgInfo(GenPgInfo* chain);
// Frees every record with its text, not the entry lists.
void DeleteGenpgInfo(GenPgInfo* chain);
// For qsort over an array of GenPgInfo pointers: the offset difference.
int GenpgInfoCmp(const void* a, const void* b);
// The chain relinked in ascending offset order (equal offsets keep their
// order); its new head, NULL for the empty chain.
GenPgInfo* SortGenpgInfo(GenPgInfo* chain);
