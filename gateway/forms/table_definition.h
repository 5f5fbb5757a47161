// Table definitions: the record (DDL) that stands between an uploaded HTML
// form and the CREATE TABLE statement of its collection table, with its
// columns (DDLAttribute), the list of tables, constructors, setters,
// getters, look-ups and consistency checks.
//
// A table is one zero-filled record with all its column slots, permitted
// values and texts inline, allocated in one piece, so that no setter
// allocates except when it creates a table. Every text is held twice: as a
// UCString cut to its field and as its 8-bit narrowing (a unit of 256 or
// more ends the 8-bit copy). The 8-bit copies serve the CREATE TABLE text,
// the editor page and the checks; the UCStrings the context record and the
// administration table.
//
// A list is a pointer to its first table (NULL is the empty list); tables
// are numbered from 1 and columns from 1 to the column count. The owner of
// the list pointer owns every table of the chain; getters return pointers
// into the records, which callers do not free.
//
// These functions do not take the gateway's error pair: a failure leaves
// its text in one process-wide 8-bit buffer read with DDLErrText, which is
// overwritten by each failure and never cleared on success.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/ucstring.h"

// Column types by type index. The type number (index + 1) is the form of
// the editor's pulldown, the context record and DDLSetAttributeTypeNo.
enum DDLType : uint32_t {
  kDdlBoolean = 0,
  kDdlChar = 1,
  kDdlVarchar = 2,
  kDdlDate = 3,
  kDdlFixed = 4,
  kDdlFloat = 5,
  kDdlLongVarchar = 6,
  kDdlTime = 7,
};
constexpr uint32_t kDdlTypeCount = 8;
// "boolean", "char", "varchar", "date", "fixed", "float", "long varchar",
// "time", by type index.
extern const char* const DataTypeText[kDdlTypeCount];

// The one date/time format (index 0, format number 1): the name shown in and
// accepted from the editor, and the name stored in the administration table.
extern const char DateTimeTextExt[];     // "yyyy-mm-dd (hh:mm:ss)"
extern const char DateTimeTextIntern[];  // "ANSI"

constexpr size_t kDdlNameChars = 18;     // table and column names
constexpr size_t kDdlCommentChars = 32;  // comments, form-field names, values
constexpr size_t kDdlNameSize = kDdlNameChars + 1;
constexpr size_t kDdlCommentSize = kDdlCommentChars + 1;
constexpr uint32_t kDdlMaxColumns = 255;
// DDLAddAttribute stops one short of the slots; the setters reach them all.
constexpr uint32_t kDdlMaxAddedColumns = 254;
constexpr uint32_t kDdlMaxValues = 15;
// Tables that GetOrCreateDDL makes: a table is about 350 KB, and its number
// comes from posted field names.
constexpr uint32_t kDdlMaxTables = 16;
constexpr size_t kDdlNumberTextSize = 100;
constexpr size_t kDdlErrMsgSize = 501;
// A message buffer of this size holds every text of the checks below.
constexpr size_t kDdlCheckMessageSize = 100;

// One column ("ddl element" in the messages).
struct DDLAttribute {
  uint32_t type;            // type index, 0..7
  char name[kDdlNameSize];  // column name
  UCString uc_name[2 * kDdlNameSize];
  char comment[kDdlCommentSize];  // the form-field name
  UCString uc_comment[2 * kDdlCommentSize];
  int32_t length;
  int32_t decimals;
  uint32_t value_count;                                 // 0..15
  UCString values[kDdlMaxValues][2 * kDdlCommentSize];  // permitted values
  char true_value[kDdlCommentSize];                     // boolean true value
  UCString uc_true_value[2 * kDdlCommentSize];
  uint32_t token_state;                  // CREATE TABLE tokens, 1..6
  char number_text[kDdlNumberTextSize];  // the length as a token
  int32_t field_offset;                  // the field's tag in the form,
  int32_t field_length;                  // in characters
};

static_assert(sizeof(DDLAttribute::name) == 19 && sizeof(DDLAttribute::uc_name) == 38);
static_assert(sizeof(DDLAttribute::comment) == 33 && sizeof(DDLAttribute::uc_comment) == 66);
static_assert(sizeof(DDLAttribute::values) == 15 * 66);
static_assert(sizeof(DDLAttribute::number_text) == 100);

// One table.
struct DDL {
  char name[kDdlNameSize];
  UCString uc_name[2 * kDdlNameSize];
  char comment[kDdlCommentSize];
  UCString uc_comment[2 * kDdlCommentSize];
  uint32_t column_count;                 // columns 1..count are in use
  DDLAttribute columns[kDdlMaxColumns];  // column m is columns[m - 1]
  int32_t action_offset;                 // the form's ACTION value in
  int32_t action_length;                 // characters; -1 when implicit
  uint32_t datif;                        // date/time format index, 0
  // The CREATE TABLE token stream (create_table_text.h).
  uint32_t token_state;  // 0 not opened, 1..4 head, 5+
  const char* token;     // the pending token
  uint32_t closed;       // ")" given
  uint32_t separator_due;
  uint32_t token_taken;  // the pending token was taken
  DDL* next;             // NULL at the end of the list
};
static_assert(sizeof(DDL::columns) == 255 * sizeof(DDLAttribute));

// The by-type arguments of DDLAddAttribute: boolean takes the true value,
// char and fixed the length, float the length and the decimals; varchar,
// date, long varchar and time take nothing. What a type does not take is
// ignored.
struct DDLTypeArgs {
  const UCString* true_value = nullptr;
  int32_t length = 0;
  int32_t decimals = 0;
};

// ---- Constructors and list walking ------------------------------------------

// A new zero-filled table with the name (cut to 18) and the comment (cut to
// 32) in both forms (a NULL text leaves both copies empty), the ACTION
// location given and no successor; NULL and "Malloc error " when no memory.
DDL* DDLCreate(const char* name, const char* comment, int32_t action_offset, int32_t action_length);
// Frees that one record, not its successors; NULL is accepted.
void DDLDelete(DDL* table);
// Frees every table of the list and sets the list pointer to NULL.
void DDLDeleteList(DDL** list);
// The successor; NULL at the end and for NULL.
DDL* DDLNext(const DDL* table);
// Number of tables; 0 for the empty list.
uint32_t DDLGetNoOf(const DDL* list);
uint32_t DDLNoOfTables(const DDL* list);
// Table n (from 1); NULL when there is none, also for n = 0.
DDL* GetDDL(DDL* list, uint32_t n);
const DDL* GetDDL(const DDL* list, uint32_t n);
// Table n; the tables missing on the way are created with empty name and
// comment and ACTION location -1, -1 and appended (an empty list gets its
// first table through the pointer). NULL for n = 0, for n above
// kDdlMaxTables ("Invalid DataDef ", nothing created) and when a creation
// fails ("Malloc error "; the tables made before it stay).
DDL* GetOrCreateDDL(DDL** list, uint32_t n);
// Column m of table n; NULL without table n, for m = 0 and above the count.
DDLAttribute* GetDDLAttribute(DDL* list, uint32_t n, uint32_t m);
const DDLAttribute* GetDDLAttribute(const DDL* list, uint32_t n, uint32_t m);
// The text the last failure left.
const char* DDLErrText();

// ---- Columns from the form parser -----------------------------------------------

// Appends a column with the name (cut to 18), the form-field name (cut to
// 32) and the type index, taking from `args` what the type takes (true
// value cut to 32). Returns the new column's number, or 0 with a text:
// "Invalid DataDef " (NULL table), the duplicate text "Duplicate field name
// found  (columnname:N, formfieldname:F)" when a column's name equals the
// given uncut name exactly, "Maximum number of ddl elements reached " at 254
// columns, "Unsuported datatype " for a type index above 7 (the slot's texts
// then lie beyond the count).
uint32_t DDLAddAttribute(DDL* table, const UCString* name, const UCString* field_name,
                         uint32_t type, const DDLTypeArgs& args);

// ---- Setters ---------------------------------------------------------------------
// Each obtains table n through GetOrCreateDDL and returns 1, or 0 with a
// text (GetOrCreateDDL's, or the setter's own). Column setters take m from 1
// to 255, raising the count to m when it is lower (the columns between stay
// as they are); m = 0 or above 255 gives "Maximum number of ddl elements
// reached ". A NULL text sets the empty text.

int DDLSetName(DDL** list, uint32_t n, const UCString* name);
int DDLSetComment(DDL** list, uint32_t n, const UCString* comment);
// The format whose external name equals the text ignoring case; another text
// returns 0 and leaves the format and the error text as they were.
int DDLSetExternDaTiF(DDL** list, uint32_t n, const UCString* text);
int DDLSetAttributeName(DDL** list, uint32_t n, uint32_t m, const UCString* name);
int DDLSetAttributeComment(DDL** list, uint32_t n, uint32_t m, const UCString* comment);
// The type whose name equals the text ignoring case; another text leaves the
// type as it was and gives "Invalid Type ".
int DDLSetAttributeType(DDL** list, uint32_t n, uint32_t m, const UCString* type_name);
// Type number 1..8; another number leaves the type as it was and gives
// "Invalid Type ".
int DDLSetAttributeTypeNo(DDL** list, uint32_t n, uint32_t m, int32_t type_no);
int DDLSetAttributeLength(DDL** list, uint32_t n, uint32_t m, int32_t length);
int DDLSetAttributeDec(DDL** list, uint32_t n, uint32_t m, int32_t decimals);
int DDLSetAttributeBTV(DDL** list, uint32_t n, uint32_t m, const UCString* true_value);
int DDLSetAttributeAtOffsetInInput(DDL** list, uint32_t n, uint32_t m, int32_t offset);
int DDLSetAttributeLengthInInput(DDL** list, uint32_t n, uint32_t m, int32_t length);
// Both parts of the field location; m = 0 gives "Invalid ddl element "
// before the table is looked up or created.
int DDLSetAttributeLocation(DDL** list, uint32_t n, uint32_t m, int32_t offset, int32_t length);
// Appends a permitted value (cut to 32); "Maximum number of ddl
// elementvalues reached " when 15 are there.
int DDLAddAttributeValue(DDL** list, uint32_t n, uint32_t m, const UCString* value);

// The ACTION location belongs to the first table, whatever n is given; on an
// empty list the setters create nothing and give 0 with "Invalid DataDef ",
// the getters -1.
int DDLSetAtOffsetInInput(DDL** list, uint32_t n, int32_t offset);
int DDLSetLengthInInput(DDL** list, uint32_t n, int32_t length);
int32_t DDLGetAtOffsetInInput(const DDL* list);
int32_t DDLGetLengthInInput(const DDL* list);

// ---- Getters ---------------------------------------------------------------------
// Table n, column m; out of range: NULL for texts, 0 for numbers.

const UCString* DDLGetName(const DDL* list, uint32_t n);
const char* ascDDLGetName(const DDL* list, uint32_t n);
const UCString* DDLGetComment(const DDL* list, uint32_t n);
uint32_t DDLGetDaTiFNo(const DDL* list, uint32_t n);
const char* ascDDLGetDaTiFInt(const DDL* list, uint32_t n);
uint32_t DDLNoOfAttributes(const DDL* list, uint32_t n);
uint32_t DDLGetNoOfAttribute(const DDL* list, uint32_t n);
const UCString* DDLGetAttributeName(const DDL* list, uint32_t n, uint32_t m);
const char* ascDDLGetAttributeName(const DDL* list, uint32_t n, uint32_t m);
const UCString* DDLGetAttributeComment(const DDL* list, uint32_t n, uint32_t m);
const char* ascDDLGetAttributeComment(const DDL* list, uint32_t n, uint32_t m);
const char* ascDDLGetAttributeType(const DDL* list, uint32_t n, uint32_t m);
// 1 with the type index stored through `type`, else 0.
int DDLGetAttributeDataType(const DDL* list, uint32_t n, uint32_t m, uint32_t* type);
uint32_t DDLGetAttributeTypeNo(const DDL* list, uint32_t n, uint32_t m);
int32_t DDLGetAttributeLength(const DDL* list, uint32_t n, uint32_t m);
int32_t DDLGetAttributeDec(const DDL* list, uint32_t n, uint32_t m);
const UCString* DDLGetAttributeBTV(const DDL* list, uint32_t n, uint32_t m);
const char* ascDDLGetAttributeBTV(const DDL* list, uint32_t n, uint32_t m);
// 1 with offset and length stored through the pointers (each skipped when
// NULL), else 0.
int DDLGetAttributeLocation(const DDL* list, uint32_t n, uint32_t m, int32_t* offset,
                            int32_t* length);
// The first column whose name equals `name` exactly; 0 when none.
uint32_t DDLGetAttributeNo(const DDL* list, uint32_t n, const UCString* name);

// ---- Look-ups ------------------------------------------------------------------------

// The type whose name equals `name` ignoring case: 1 with its index, else 0
// with `type` untouched.
int Text2Type(const UCString* name, uint32_t* type);
// The external date/time format name ignoring case: 1 with index 0, else 0.
int ExtText2DaTiF(const UCString* text, uint32_t* format);

// ---- Checks (table_check.cpp) -----------------------------------------------------------
// The message buffers take `size` bytes; kDdlCheckMessageSize holds every
// text.

// 1 when the column's length, decimals and true value fit its type (or the
// column is NULL), else 0 with the reason.
int AttributeCheck(const DDLAttribute* column, size_t size, char* message);
// AttributeCheck over columns 1..count of table n; 0 at the first failure.
// Without table n: 0 with "Invalid DataDef ".
int DDLCheck(const DDL* list, uint32_t n, size_t size, char* message);
// 1 when table n's name and every column name is an identifier that may
// stand in SQL text: a letter, then at most 17 letters, digits and
// underscores (ASCII). Else 0 with "Invalid table name `%s' " or "Invalid
// column name `%s' " naming the first bad one (units above 255 shown as
// '?'), or "Invalid DataDef " without table n. Run it before any CREATE
// TABLE text of the table reaches the database; the setters refuse nothing,
// since the form analysis derives names that the user renames in the editor.
int DDLCheckIdentifiers(const DDL* list, uint32_t n, size_t size, char* message);
