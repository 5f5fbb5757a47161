// Table definitions: the list of tables, the column appender of the form
// parser, the setters through which posted editor fields and the context
// record fill a definition, the getters and the name look-ups. The checks
// are in table_check.cpp.
#include "gateway/forms/table_definition.h"

#include <cstdlib>
#include <cstring>

#include "gateway/base/format.h"
#include "gateway/forms/text_units.h"

// Keeps a chain of table records that callers address by number, with 0 left free to mean "none".
// Two paths add columns: the parser appends them in order through DDLAddAttribute, which refuses
// duplicate names, while the column setters take table and column numbers in any order and so
// create missing tables and raise the column count on the way. Names, comments and true values are
// written by helpers that fill the UCString and the 8-bit copy together, which keeps the two in
// step. The getters walk the chain with GetDDL and create nothing, so reading an absent table or
// column leaves the list as it was.
const char* const DataTypeText[kDdlTypeCount] = {
    "boolean", "char", "varchar", "date", "fixed", "float", "long varchar", "time",
};
// ExtText2DaTiF compares the whole text with this one, and the editor's pulldown shows the same
// array, so a change here alters both what is offered and what is accepted.
const char DateTimeTextExt[] = "yyyy-mm-dd (hh:mm:ss)";
const char DateTimeTextIntern[] = "ANSI";

namespace {

using forms_text::equals_ignoring_case;

// Static storage, so it starts as the empty text and DDLErrText may be called before anything has
// failed.
char ddl_errmsg[kDdlErrMsgSize];

// Each text ends in a blank. The duplicate message adds the format's own blank after kDuplicate,
// hence the two blanks before its parenthesis; the other texts are copied out as they stand.
constexpr const char kMallocError[] = "Malloc error ";
constexpr const char kInvalidDataDef[] = "Invalid DataDef ";
constexpr const char kDuplicate[] = "Duplicate field name found ";
constexpr const char kMaxElements[] = "Maximum number of ddl elements reached ";
constexpr const char kUnsupported[] = "Unsuported datatype ";
constexpr const char kInvalidType[] = "Invalid Type ";
constexpr const char kInvalidElement[] = "Invalid ddl element ";
constexpr const char kMaxValues[] = "Maximum number of ddl elementvalues reached ";

void set_error(const char* text) { strcpymax(sizeof ddl_errmsg, ddl_errmsg, text, nullptr); }

// Lets the copy, compare and format calls below take a NULL text as an empty one, so no caller has
// to test for it.
const UCString* or_empty(const UCString* t) { return t == nullptr ? UCNULL : t; }

// Stores a UCString cut to `chars` characters into its UCString field (of
// chars + 1 units) and its 8-bit narrowing (of chars + 1 bytes).
void set_text(UCString* uc_field, char* field, size_t chars, const UCString* text) {
  // The limit counts bytes, two per character: a name is cut at 2 * 18 = 36 bytes, and its field
  // of 38 has room left for the two-byte terminator.
  uc_charstrncpynull(uc_field, or_empty(text), 2 * chars);
  // Narrows the field just written, not the original text, so the 8-bit copy is made from the text
  // already cut.
  uc_2ascii(chars + 1, field, uc_field);
}

// The same from 8-bit text: cut, then widened.
void set_asc_text(UCString* uc_field, char* field, size_t chars, const char* text) {
  // The limit here includes the terminator: chars + 1 is 19 for a name, the full size of the 8-bit
  // field.
  strcpymax(chars + 1, field, text == nullptr ? "" : text, nullptr);
  // Widening must follow the cut, because uc_ascstrcpy is given no size; the UCString field is
  // large enough only for the shortened text.
  uc_ascstrcpy(uc_field, field);
}

// Linear search that returns the column number, not the slot index: a match in columns[0] gives 1,
// and 0 means no match. With equal names, which the setters do not prevent, the lowest number
// wins.
uint32_t column_no(const DDL* table, const UCString* name) {
  if (table == nullptr) return 0;
  const UCString* wanted = or_empty(name);
  // Slots above column_count are not searched, since a refused DDLAddAttribute may have left a
  // name in one of them.
  for (uint32_t m = 1; m <= table->column_count; ++m)
    if (uc_strcmp(table->columns[m - 1].uc_name, wanted) == 0) return m;
  return 0;
}

// Column m of table n for a setter: the table is obtained (or created)
// first; the column count is raised to m. NULL with the error text set.
DDLAttribute* column_for_setter(DDL** list, uint32_t n, uint32_t m) {
  DDL* table = GetOrCreateDDL(list, n);
  if (table == nullptr) return nullptr;
  // Tested before the count is touched, since column_count must stay within the 255 slots. By now
  // table n exists, so a bad column number can still leave newly created tables in the list.
  if (m == 0 || m > kDdlMaxColumns) {
    set_error(kMaxElements);
    return nullptr;
  }
  // Raised before the caller has checked its own value. Setting type number 9 on column 5 of a
  // table with 2 columns fails, yet the table then has 5 columns. The count is never lowered here,
  // so setting column 2 of 5 keeps 5.
  if (table->column_count < m) table->column_count = m;
  return &table->columns[m - 1];
}

const DDLAttribute* column_of(const DDL* list, uint32_t n, uint32_t m) {
  return GetDDLAttribute(list, n, m);
}

}  // namespace

// ---- Constructors and list walking ------------------------------------------

DDL* DDLCreate(const char* name, const char* comment, int32_t action_offset,
               int32_t action_length) {
  // Zero filling matters beyond the texts: it gives column count 0, date/time format index 0 and a
  // token stream not yet opened, none of which is set below.
  auto* table = static_cast<DDL*>(std::calloc(1, sizeof(DDL)));
  if (table == nullptr) {
    set_error(kMallocError);
    return nullptr;
  }
  set_asc_text(table->uc_name, table->name, kDdlNameChars, name);
  set_asc_text(table->uc_comment, table->comment, kDdlCommentChars, comment);
  table->action_offset = action_offset;
  table->action_length = action_length;
  table->next = nullptr;
  table->token = nullptr;
  return table;
}

// The columns, values and texts lie inside the record, so one free releases them all. A table
// still linked in a list has to be unlinked by the caller first, or the chain keeps a dangling
// pointer.
void DDLDelete(DDL* table) { std::free(table); }

void DDLDeleteList(DDL** list) {
  if (list == nullptr) return;
  DDL* table = *list;
  while (table != nullptr) {
    // The successor has to be read before the record that holds it is freed.
    DDL* next = table->next;
    DDLDelete(table);
    table = next;
  }
  *list = nullptr;
}

DDL* DDLNext(const DDL* table) { return table == nullptr ? nullptr : table->next; }

uint32_t DDLGetNoOf(const DDL* list) {
  uint32_t count = 0;
  for (const DDL* t = list; t != nullptr; t = t->next) ++count;
  return count;
}

uint32_t DDLNoOfTables(const DDL* list) { return DDLGetNoOf(list); }

const DDL* GetDDL(const DDL* list, uint32_t n) {
  if (n == 0) return nullptr;
  const DDL* table = list;
  // Takes n - 1 steps: table 3 is reached after two. A shorter list runs table to NULL, which ends
  // the loop and becomes the result.
  for (uint32_t i = 1; table != nullptr && i < n; ++i) table = table->next;
  return table;
}

DDL* GetDDL(DDL* list, uint32_t n) {
  // Casting const away is valid because the list came in as non-const; the walk itself is shared
  // with the const overload.
  return const_cast<DDL*>(GetDDL(static_cast<const DDL*>(list), n));
}

DDL* GetOrCreateDDL(DDL** list, uint32_t n) {
  // Returns without setting a text, so after this NULL DDLErrText still holds whatever an earlier
  // failure left.
  if (list == nullptr || n == 0) return nullptr;
  // Checked before the loop so that a large number creates no tables at all, rather than as many
  // as memory allows.
  if (n > kDdlMaxTables) {
    set_error(kInvalidDataDef);
    return nullptr;
  }
  // Points at the pointer to fill next, first the list head and then each table's next, so an
  // empty list needs no special case. With one table and n = 3, pass 1 finds it, and passes 2 and
  // 3 each create a table and hook it in.
  DDL** link = list;
  DDL* table = nullptr;
  for (uint32_t i = 1; i <= n; ++i) {
    if (*link == nullptr) {
      *link = DDLCreate("", "", -1, -1);
      // Tables made in earlier passes are already linked, so they still belong to the list and are
      // freed with it.
      if (*link == nullptr) return nullptr;
    }
    table = *link;
    link = &table->next;
  }
  return table;
}

const DDLAttribute* GetDDLAttribute(const DDL* list, uint32_t n, uint32_t m) {
  const DDL* table = GetDDL(list, n);
  // The limit is the column count, not the number of slots: in a table with 3 columns, m = 4 gives
  // NULL although the slot exists.
  if (table == nullptr || m == 0 || m > table->column_count) return nullptr;
  return &table->columns[m - 1];
}

DDLAttribute* GetDDLAttribute(DDL* list, uint32_t n, uint32_t m) {
  return const_cast<DDLAttribute*>(GetDDLAttribute(static_cast<const DDL*>(list), n, m));
}

const char* DDLErrText() { return ddl_errmsg; }

// ---- Columns from the form parser -----------------------------------------------

uint32_t DDLAddAttribute(DDL* table, const UCString* name, const UCString* field_name,
                         uint32_t type, const DDLTypeArgs& args) {
  if (table == nullptr) {
    set_error(kInvalidDataDef);
    return 0;
  }
  // The check comes before a slot is taken, so a refused duplicate leaves the table unchanged.
  if (column_no(table, name) != 0) {
    UCString message[1002];
    // %s takes the 8-bit constant and %us the UCString arguments. The message is built in two-byte
    // units because the names may not fit in 8 bits; 1002 bytes hold 501 units, as many as
    // ddl_errmsg has bytes once narrowed.
    uc_sprintfmax(sizeof message, message, "%s (columnname:%us, formfieldname:%us)", kDuplicate,
                  or_empty(name), or_empty(field_name));
    uc_2ascii(sizeof ddl_errmsg, ddl_errmsg, message);
    return 0;
  }
  // At count 253 the column goes into columns[253] and gets number 254; the next call is refused
  // here.
  if (table->column_count >= kDdlMaxAddedColumns) {
    set_error(kMaxElements);
    return 0;
  }
  DDLAttribute* column = &table->columns[table->column_count++];
  // The slot may hold texts from an earlier refused call. Clearing it also leaves 0 in the
  // arguments that the type does not take.
  std::memset(column, 0, sizeof *column);
  set_text(column->uc_name, column->name, kDdlNameChars, name);
  // The form-field name is kept as the column's comment; the editor shows it from there.
  set_text(column->uc_comment, column->comment, kDdlCommentChars, field_name);
  switch (type) {
    case kDdlBoolean:
      set_text(column->uc_true_value, column->true_value, kDdlCommentChars, args.true_value);
      break;
    case kDdlChar:
    case kDdlFixed:
      column->length = args.length;
      break;
    case kDdlFloat:
      column->length = args.length;
      column->decimals = args.decimals;
      break;
    default:
      break;
  }
  if (type >= kDdlTypeCount) {
    // The slot keeps its texts beyond the count, but never a type without a
    // name: the token stream, the editor and the getters index the names by it.
    --table->column_count;
    set_error(kUnsupported);
    return 0;
  }
  column->type = type;
  return table->column_count;
}

// ---- Setters ---------------------------------------------------------------------

int DDLSetName(DDL** list, uint32_t n, const UCString* name) {
  DDL* table = GetOrCreateDDL(list, n);
  if (table == nullptr) return 0;
  set_text(table->uc_name, table->name, kDdlNameChars, name);
  return 1;
}

int DDLSetComment(DDL** list, uint32_t n, const UCString* comment) {
  DDL* table = GetOrCreateDDL(list, n);
  if (table == nullptr) return 0;
  set_text(table->uc_comment, table->comment, kDdlCommentChars, comment);
  return 1;
}

int DDLSetExternDaTiF(DDL** list, uint32_t n, const UCString* text) {
  DDL* table = GetOrCreateDDL(list, n);
  if (table == nullptr) return 0;
  uint32_t format;
  // The variable is filled only on a match, so it is not read after a failure. Table n has already
  // been created by then, even when the text is refused.
  if (!ExtText2DaTiF(text, &format)) return 0;
  table->datif = format;
  return 1;
}

int DDLSetAttributeName(DDL** list, uint32_t n, uint32_t m, const UCString* name) {
  DDLAttribute* column = column_for_setter(list, n, m);
  if (column == nullptr) return 0;
  set_text(column->uc_name, column->name, kDdlNameChars, name);
  return 1;
}

int DDLSetAttributeComment(DDL** list, uint32_t n, uint32_t m, const UCString* comment) {
  DDLAttribute* column = column_for_setter(list, n, m);
  if (column == nullptr) return 0;
  set_text(column->uc_comment, column->comment, kDdlCommentChars, comment);
  return 1;
}

int DDLSetAttributeType(DDL** list, uint32_t n, uint32_t m, const UCString* type_name) {
  DDLAttribute* column = column_for_setter(list, n, m);
  if (column == nullptr) return 0;
  uint32_t type;
  // Looked up into a local variable, so an unknown name cannot disturb the type already stored.
  if (!Text2Type(type_name, &type)) {
    set_error(kInvalidType);
    return 0;
  }
  column->type = type;
  return 1;
}

int DDLSetAttributeTypeNo(DDL** list, uint32_t n, uint32_t m, int32_t type_no) {
  DDLAttribute* column = column_for_setter(list, n, m);
  if (column == nullptr) return 0;
  // The range test must precede the subtraction: type number 3 becomes index 2, varchar, but 0
  // would wrap to 4294967295 and point far outside DataTypeText.
  if (type_no < 1 || type_no > static_cast<int32_t>(kDdlTypeCount)) {
    set_error(kInvalidType);
    return 0;
  }
  column->type = static_cast<uint32_t>(type_no - 1);
  return 1;
}

// Stores any value, zero and negative ones included; whether it suits the type is judged later by
// AttributeCheck, since type and length may be set in either order.
int DDLSetAttributeLength(DDL** list, uint32_t n, uint32_t m, int32_t length) {
  DDLAttribute* column = column_for_setter(list, n, m);
  if (column == nullptr) return 0;
  column->length = length;
  return 1;
}

int DDLSetAttributeDec(DDL** list, uint32_t n, uint32_t m, int32_t decimals) {
  DDLAttribute* column = column_for_setter(list, n, m);
  if (column == nullptr) return 0;
  column->decimals = decimals;
  return 1;
}

int DDLSetAttributeBTV(DDL** list, uint32_t n, uint32_t m, const UCString* true_value) {
  DDLAttribute* column = column_for_setter(list, n, m);
  if (column == nullptr) return 0;
  set_text(column->uc_true_value, column->true_value, kDdlCommentChars, true_value);
  return 1;
}

int DDLSetAttributeAtOffsetInInput(DDL** list, uint32_t n, uint32_t m, int32_t offset) {
  DDLAttribute* column = column_for_setter(list, n, m);
  if (column == nullptr) return 0;
  column->field_offset = offset;
  return 1;
}

int DDLSetAttributeLengthInInput(DDL** list, uint32_t n, uint32_t m, int32_t length) {
  DDLAttribute* column = column_for_setter(list, n, m);
  if (column == nullptr) return 0;
  column->field_length = length;
  return 1;
}

int DDLSetAttributeLocation(DDL** list, uint32_t n, uint32_t m, int32_t offset, int32_t length) {
  // Tested ahead of column_for_setter, which would otherwise create the tables up to n and report
  // the element limit instead.
  if (m == 0) {
    set_error(kInvalidElement);
    return 0;
  }
  DDLAttribute* column = column_for_setter(list, n, m);
  if (column == nullptr) return 0;
  column->field_offset = offset;
  column->field_length = length;
  return 1;
}

int DDLAddAttributeValue(DDL** list, uint32_t n, uint32_t m, const UCString* value) {
  DDLAttribute* column = column_for_setter(list, n, m);
  if (column == nullptr) return 0;
  // Tested before the increment, so value_count never passes 15 and the last value goes into
  // values[14].
  if (column->value_count >= kDdlMaxValues) {
    set_error(kMaxValues);
    return 0;
  }
  // Values are held only as UCStrings, with no 8-bit copy. Equal values are not merged: adding the
  // same one twice uses two places.
  uc_charstrncpynull(column->values[column->value_count++], or_empty(value), 2 * kDdlCommentChars);
  return 1;
}

// Unlike the column setters this creates no table, so the first one must exist before its ACTION
// location is set.
int DDLSetAtOffsetInInput(DDL** list, uint32_t /*n*/, int32_t offset) {
  if (list == nullptr || *list == nullptr) {
    set_error(kInvalidDataDef);
    return 0;
  }
  (*list)->action_offset = offset;
  return 1;
}

int DDLSetLengthInInput(DDL** list, uint32_t /*n*/, int32_t length) {
  if (list == nullptr || *list == nullptr) {
    set_error(kInvalidDataDef);
    return 0;
  }
  (*list)->action_length = length;
  return 1;
}

int32_t DDLGetAtOffsetInInput(const DDL* list) {
  // -1 is also what GetOrCreateDDL stores in the tables it makes, so callers cannot tell an empty
  // list from an implicit location.
  return list == nullptr ? -1 : list->action_offset;
}

int32_t DDLGetLengthInInput(const DDL* list) { return list == nullptr ? -1 : list->action_length; }

// ---- Getters ---------------------------------------------------------------------

const UCString* DDLGetName(const DDL* list, uint32_t n) {
  const DDL* table = GetDDL(list, n);
  return table == nullptr ? nullptr : table->uc_name;
}

const char* ascDDLGetName(const DDL* list, uint32_t n) {
  const DDL* table = GetDDL(list, n);
  return table == nullptr ? nullptr : table->name;
}

const UCString* DDLGetComment(const DDL* list, uint32_t n) {
  const DDL* table = GetDDL(list, n);
  return table == nullptr ? nullptr : table->uc_comment;
}

uint32_t DDLGetDaTiFNo(const DDL* list, uint32_t n) {
  const DDL* table = GetDDL(list, n);
  // Index plus one, so a new table reports 1 and 0 stays reserved for a missing table.
  return table == nullptr ? 0 : table->datif + 1;
}

const char* ascDDLGetDaTiFInt(const DDL* list, uint32_t n) {
  const DDL* table = GetDDL(list, n);
  // Only index 0 has a stored name; another index gives NULL, just as a missing table does.
  return table == nullptr || table->datif != 0 ? nullptr : DateTimeTextIntern;
}

uint32_t DDLNoOfAttributes(const DDL* list, uint32_t n) {
  const DDL* table = GetDDL(list, n);
  return table == nullptr ? 0 : table->column_count;
}

uint32_t DDLGetNoOfAttribute(const DDL* list, uint32_t n) { return DDLNoOfAttributes(list, n); }

const UCString* DDLGetAttributeName(const DDL* list, uint32_t n, uint32_t m) {
  const DDLAttribute* column = column_of(list, n, m);
  return column == nullptr ? nullptr : column->uc_name;
}

const char* ascDDLGetAttributeName(const DDL* list, uint32_t n, uint32_t m) {
  const DDLAttribute* column = column_of(list, n, m);
  return column == nullptr ? nullptr : column->name;
}

const UCString* DDLGetAttributeComment(const DDL* list, uint32_t n, uint32_t m) {
  const DDLAttribute* column = column_of(list, n, m);
  return column == nullptr ? nullptr : column->uc_comment;
}

const char* ascDDLGetAttributeComment(const DDL* list, uint32_t n, uint32_t m) {
  const DDLAttribute* column = column_of(list, n, m);
  return column == nullptr ? nullptr : column->comment;
}

const char* ascDDLGetAttributeType(const DDL* list, uint32_t n, uint32_t m) {
  const DDLAttribute* column = column_of(list, n, m);
  // The type indexes DataTypeText directly, so a value of 8 or more must not get through.
  if (column == nullptr || column->type >= kDdlTypeCount) return nullptr;
  return DataTypeText[column->type];
}

int DDLGetAttributeDataType(const DDL* list, uint32_t n, uint32_t m, uint32_t* type) {
  const DDLAttribute* column = column_of(list, n, m);
  if (column == nullptr) return 0;
  if (type != nullptr) *type = column->type;
  return 1;
}

uint32_t DDLGetAttributeTypeNo(const DDL* list, uint32_t n, uint32_t m) {
  const DDLAttribute* column = column_of(list, n, m);
  // Stored boolean, index 0, comes out as 1, which keeps it distinct from the 0 for a missing
  // column.
  return column == nullptr ? 0 : column->type + 1;
}

int32_t DDLGetAttributeLength(const DDL* list, uint32_t n, uint32_t m) {
  const DDLAttribute* column = column_of(list, n, m);
  // 0 stands both for a missing column and for a length that was never set; DDLNoOfAttributes
  // tells them apart.
  return column == nullptr ? 0 : column->length;
}

int32_t DDLGetAttributeDec(const DDL* list, uint32_t n, uint32_t m) {
  const DDLAttribute* column = column_of(list, n, m);
  return column == nullptr ? 0 : column->decimals;
}

const UCString* DDLGetAttributeBTV(const DDL* list, uint32_t n, uint32_t m) {
  const DDLAttribute* column = column_of(list, n, m);
  return column == nullptr ? nullptr : column->uc_true_value;
}

const char* ascDDLGetAttributeBTV(const DDL* list, uint32_t n, uint32_t m) {
  const DDLAttribute* column = column_of(list, n, m);
  return column == nullptr ? nullptr : column->true_value;
}

int DDLGetAttributeLocation(const DDL* list, uint32_t n, uint32_t m, int32_t* offset,
                            int32_t* length) {
  const DDLAttribute* column = column_of(list, n, m);
  if (column == nullptr) return 0;
  if (offset != nullptr) *offset = column->field_offset;
  if (length != nullptr) *length = column->field_length;
  return 1;
}

uint32_t DDLGetAttributeNo(const DDL* list, uint32_t n, const UCString* name) {
  // A missing table reaches column_no as NULL and gives 0, the same answer as an unknown name.
  return column_no(GetDDL(list, n), name);
}

// ---- Look-ups ------------------------------------------------------------------------

int Text2Type(const UCString* name, uint32_t* type) {
  for (uint32_t i = 0; i < kDdlTypeCount; ++i) {
    if (equals_ignoring_case(name, DataTypeText[i])) {
      if (type != nullptr) *type = i;
      return 1;
    }
  }
  return 0;
}

int ExtText2DaTiF(const UCString* text, uint32_t* format) {
  if (!equals_ignoring_case(text, DateTimeTextExt)) return 0;
  if (format != nullptr) *format = 0;
  return 1;
}
