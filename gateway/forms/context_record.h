// The design context: what the data-entry design dialogue must carry from
// one request to the next (the uploaded form's text and name, where its BODY
// tags and ACTION value lie, its first table definition with the field
// location of every column, the login) while the gateway keeps nothing
// between requests. The record (Context) is serialised into the byte format
// ContextBuffer, written as hex text into the hidden input "Context" of the
// editor page, posted back with it and rebuilt.
//
// ContextBuffer (integers 32-bit little-endian, texts UCS-2 little-endian):
//   0  u32 total length in bytes, this word included
//   4  chunks, each a u32 length n and n bytes, in this order:
//        form text     2 x (characters + 1): the text and its zero unit
//        form name     likewise
//        parse result  28: BODY start offset, length, BODY end offset,
//                      length, ACTION offset, length (i32 each), u32 0
//        tag count     4: u32, always present
//        tags          40 each: offset, length, command, 0, 0, text
//                      length, 0, entry count, 0, 0
//        table         120: ACTION offset, length (i32), table name 19
//                      units, comment 33 units, column count u32, u32 0
//        columns       192 each (only with a table): name 20 units, type
//                      number, length, decimals (i32), true value 33
//                      units, form-field name 33 units, field offset and
//                      length (i32)
//        login         136: server node, server database, user, password,
//                      17 units each
//   An absent part is a chunk of length 4 holding 0. Text fields are
//   zero-filled behind their text.
//
// The context carries no secret and no signature: anyone can post one, so
// Buf2Context believes nothing it reads. A buffer must hold its chunks in
// exactly their sizes and nothing behind them, its texts of even length and
// terminated in their fields, counts that the bytes left can hold (at most
// 255 columns), column types 1 to 8, a form name of the form
// [A-Za-z0-9_-]{1,64}.htm[l] and every location inside the form text; else
// "Context consistency error" and no context. Names are checked as texts
// only: the editor may rename them, and the identifier rule applies to the
// definition the installation finally builds.
//
// Results: 1 for success, 0 with one message in errmax/errbuf (except
// ContextDelete, Add2Buf and FromBuf). A failed step frees what it
// allocated and leaves the other parts of the context as they were.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/cgi.h"
#include "gateway/base/ucstring.h"
#include "gateway/forms/form_analysis.h"
#include "gateway/forms/table_definition.h"
#include "gateway/forms/template_tags.h"

inline constexpr const char kContextCreationError[] = "Context creation error";
inline constexpr const char kContextConsistencyError[] = "Context consistency error";

// Units of the text fields.
constexpr size_t kCtxTableNameUnits = 19;
constexpr size_t kCtxCommentUnits = 33;
constexpr size_t kCtxColumnNameUnits = 20;
constexpr size_t kCtxLoginUnits = 17;
// Longest login value kept, in characters.
constexpr size_t kCtxLoginChars = kCtxLoginUnits - 1;

// One column of table 1.
struct DdlField {
  UCString name[2 * kCtxColumnNameUnits];
  int32_t type_no;  // type index + 1
  int32_t length;
  int32_t decimals;
  UCString true_value[2 * kCtxCommentUnits];
  UCString field_name[2 * kCtxCommentUnits];  // the form field's NAME
  int32_t field_offset;                       // the field's tag in the form,
  int32_t field_length;                       // in characters
};

// Table 1 of a definition list, flat.
struct DdlInfo {
  int32_t action_offset;
  int32_t action_length;
  UCString table_name[2 * kCtxTableNameUnits];
  UCString comment[2 * kCtxCommentUnits];
  uint32_t column_count;
  DdlField* columns;  // column_count records, owned; NULL for 0
};

// The login; the design commands always give an empty password.
struct ConnectParms {
  UCString servernode[2 * kCtxLoginUnits];
  UCString serverdb[2 * kCtxLoginUnits];
  UCString user[2 * kCtxLoginUnits];
  UCString password[2 * kCtxLoginUnits];
};

// Every part NULL or 0 when absent; the context owns them all.
struct Context {
  UCString* form;         // the uploaded page
  UCString* form_name;
  ParseInfo* parse;       // its tags field is not used (NULL)
  uint32_t tag_count;
  GenPgInfo* tags;        // tag_count records: offset, length, command,
                          // text length and entry count; pointers NULL
  DdlInfo* table;
  ConnectParms* login;
};

// The serialised context: its first four bytes are the total length.
using ContextBuffer = unsigned char;

// Chunk sizes.
constexpr uint32_t kCtxParseChunk = 28;
constexpr uint32_t kCtxCountChunk = 4;
constexpr uint32_t kCtxTagChunk = 40;
constexpr uint32_t kCtxTableChunk = 120;
constexpr uint32_t kCtxColumnChunk = 192;
constexpr uint32_t kCtxLoginChunk = 136;
constexpr uint32_t kCtxAbsentChunk = 4;

// ---- The record and its parts -------------------------------------------------

// A new context with every part absent; "Context creation error Malloc
// failed." when no memory is left.
int ContextCreate(Context** context, size_t errmax, UCString* errbuf);
// Frees the context and all its parts; NULL is accepted; 1.
int ContextDelete(Context* context);
// Stores copies of the form text and its name; either NULL makes both
// absent (1).
int Form2Context(Context** context, const UCString* form, const UCString* form_name,
                 size_t errmax, UCString* errbuf);
// New copies of both for the caller (free()); NULL and NULL when the context
// has no form text.
int Context2Form(const Context* context, UCString** form, UCString** form_name, size_t errmax,
                 UCString* errbuf);
// Stores a copy of the parse result (without its tag chain) and, through
// GenPgInfo2Context, its tags.
int ParseInfo2Context(Context** context, const ParseInfo* info, size_t errmax, UCString* errbuf);
// A new copy of the parse result for the caller (free(); its tag chain
// DeleteGenPgInfo), the tags copied by Context2GenPgInfo; NULL when the
// context has none.
int Context2ParseInfo(const Context* context, ParseInfo** info, size_t errmax, UCString* errbuf);
// The tags of the chain, in order, become the context's tag array (0 and
// NULL for an empty chain).
int GenPgInfo2Context(Context** context, const GenPgInfo* chain, size_t errmax, UCString* errbuf);
// A new chain of copies of the context's tags, in array order, for the
// caller (DeleteGenPgInfo). The copies hold no text and no entries, so their
// entry count is 0.
int Context2GenPgInfo(const Context* context, uint32_t* count, GenPgInfo** chain, size_t errmax,
                      UCString* errbuf);
// Stores table 1 of the list (NULL list: the table becomes absent).
int Ddl2Context(Context** context, const DDL* list, size_t errmax, UCString* errbuf);
// A new list (DDLDeleteList) holding table 1 rebuilt through the
// table-definition setters; a context without table gives NULL and 1. A
// failing table setter gives "Context creation error".
int Context2Ddl(const Context* context, DDL** list, size_t errmax, UCString* errbuf);
// Stores the four values, each cut to 16 characters (NULL as empty).
int ConnectParms2Context(Context** context, const UCString* servernode, const UCString* serverdb,
                         const UCString* user, const UCString* password, size_t errmax,
                         UCString* errbuf);

// ---- The page form -------------------------------------------------------------

// Serialises the context and writes the hidden input "Context" with the
// buffer's hex text, then "\n<!-- buflg:<total> -->\n". Nothing is written
// when the buffer or its text cannot be made.
int Context2Html(OutputHandle* fh, const Context* context, size_t errmax, UCString* errbuf);
// A new context rebuilt from the posted hex text (upper-case digits, two per
// byte), checked as the head of this file says.
int Buf2Context(Context** context, const UCString* hex, size_t errmax, UCString* errbuf);
// The buffer of a context (free()), and its total length; 0 when it
// cannot be made.
uint32_t Context2Buf(const Context* context, ContextBuffer** buffer);

// ---- Buffer pieces ---------------------------------------------------------------

// Appends a chunk of `length` bytes (copied from `bytes`, zeros when NULL),
// creating the buffer with its total word when *buffer is NULL, and
// rewrites the total word. Returns the new total, or 0 when the buffer
// cannot grow (it stays as it was).
uint32_t Add2Buf(ContextBuffer** buffer, uint32_t length, const void* bytes);

enum FromBufResult : int { kChunkInconsistent = 0, kChunkRead = 1, kChunkNoMemory = -1 };
// Chunk n (from 1) of the buffer of `size` bytes, read within the total word
// (which must not exceed `size`): kChunkRead with a new copy of its bytes
// (free()) and their count, or *part NULL for an absent part (a chunk of
// length 0, or, with `optional`, a chunk of length 4 holding 0);
// kChunkInconsistent when a length word or a chunk runs past the total or
// there is no chunk n; kChunkNoMemory.
int FromBuf(const ContextBuffer* buffer, size_t size, uint32_t n, int optional,
            unsigned char** part, uint32_t* length);
// New 8-bit text of 2 x length upper-case hex digits and a NUL (free()).
int Encode(const unsigned char* bytes, uint32_t length, char** hex, size_t errmax,
           UCString* errbuf);
// New buffer of digits / 2 bytes decoded from the UCString hex text
// (free()); a NULL text decodes to no bytes.
int Decode(const UCString* hex, uint32_t* length, unsigned char** bytes, size_t errmax,
           UCString* errbuf);

// ---- Location checks ---------------------------------------------------------------

// True when the location lies inside a text of `chars` characters: both
// -1 (none), or offset and length not negative and their sum not beyond the
// text.
bool LocationInText(int32_t offset, int32_t length, uint64_t chars);
// True when table 1's ACTION location and every column's field location of
// the list lie inside a form text of `chars` characters (an empty list
// passes).
bool DdlLocationsInText(const DDL* list, uint64_t chars);

// ---- The form view (form_view.cpp) ---------------------------------------------------

// Writes the body of the uploaded form with a named anchor at every field of
// table 1 (the editor's column-name field name, "tab1_f<m>", with its end
// tag), so that the editor's first column links to the field. The part up
// to the end of the BODY start tag and the part from the BODY end tag on are
// left out; two columns at one offset (the options of one SELECT MULTIPLE)
// get two anchors there in column order. The text is written as it stands:
// it is the user's own form. Without a form text or one of the four BODY
// figures: "Internal Error (OutputOrigForm)". Edits that do not fit the
// text (a location outside it or outside the body) write nothing, and the
// result is still 1. The flag is not used.
int OutputOrigForm(OutputHandle* fh, const UCString* form, const DDL* list, int flag,
                   const ParseInfo* info, size_t errmax, UCString* errbuf);
