// The table-definition editor page and the form-location input behind it.
#include "gateway/forms/table_editor.h"

#include <cstdlib>

#include "gateway/base/format.h"
#include "gateway/base/html.h"
#include "gateway/base/html_escape.h"
#include "gateway/forms/form_variables.h"
#include "gateway/forms/text_units.h"

// Writes the page on which a user edits a table definition, reading the definition only through
// its getters. ddl2form is the outer call: it has oneddl2form write the table name, the format
// pulldown and one row per column, then adds the form location. Stored texts are HTML-escaped into
// buffers before they are written. Input names are built for table 1 whichever table is shown, so
// the posted fields refer to table 1 and the column number of the row.
const char* const* const TypesText = DataTypeText;
const char* const DaTiFExtText[kDaTiFCount] = {DateTimeTextExt};

namespace {

// Field names are cut to 999 characters.
constexpr size_t kFieldNameSize = 1000;
// The editor names its fields for this table, whatever table it shows.
constexpr int kEditedTable = 1;

// The escaped form of a name or of a comment-sized text.
using EscapedName = char[kHtmlEscapeGrowth * kDdlNameChars + 1];
using EscapedText = char[kHtmlEscapeGrowth * kDdlCommentChars + 1];

struct HeadLink {
  const char* text;
  const char* target;
};
// The order must match the cells that column_row writes, since headings and cells are paired only
// by position.
constexpr HeadLink kHeadLinks[] = {
    {"Form Fieldname", "../html/lorvadoc.htm#ffname"},
    {"Column Name", "../html/lorvadoc.htm#cname"},
    {"Col Type", "../html/lorvadoc.htm#ctype"},
    {"Col Length", "../html/lorvadoc.htm#clen"},
    {"Col Dec", "../html/lorvadoc.htm#cdec"},
    {"Bool True", "../html/lorvadoc.htm#cbtv"},
};

// A number for a length or decimals input: empty below 1.
void positive_text(int32_t value, size_t size, char* out) {
  // Lengths and decimals of 0 or below appear as an empty input, so an unset 0 is not shown as a
  // number; 12 gives "12".
  if (value >= 1)
    sprintfmax(size, out, "%d", value);
  else
    out[0] = '\0';
}

void column_row(OutputHandle* fh, const DDL* list, uint32_t n, uint32_t m, TableState* state) {
  const int col = static_cast<int>(m);
  char field[kFieldNameSize], type[kFieldNameSize], length[kFieldNameSize],
      decimals[kFieldNameSize], btv[kFieldNameSize];
  // Column 3 of table 4 gets the names of table 1, column 3: n selects the data read below, never
  // the names.
  fnvNameField2Text(kEditedTable, col, sizeof field, field);
  fnvNameType2Text(kEditedTable, col, sizeof type, type);
  fnvNameLength2Text(kEditedTable, col, sizeof length, length);
  fnvNameDec2Text(kEditedTable, col, sizeof decimals, decimals);
  fnvNameFieldBTV2Text(kEditedTable, col, sizeof btv, btv);

  // Sized for the worst case, in which every character of a full-length text grows by
  // kHtmlEscapeGrowth, plus the terminator.
  EscapedText form_field, true_value;
  EscapedName name;
  html_ascEscape(ascDDLGetAttributeComment(list, n, m), sizeof form_field, form_field);
  html_ascEscape(ascDDLGetAttributeName(list, n, m), sizeof name, name);
  html_ascEscape(ascDDLGetAttributeBTV(list, n, m), sizeof true_value, true_value);
  // The largest int32_t, 2147483647, takes ten digits and a terminator, so 16 bytes are enough.
  char length_value[16], decimals_value[16];
  positive_text(DDLGetAttributeLength(list, n, m), sizeof length_value, length_value);
  positive_text(DDLGetAttributeDec(list, n, m), sizeof decimals_value, decimals_value);

  html_TableRow(fh, state);
  html_TableItem(fh, 1, state);
  html_RelLink(fh, field, form_field);
  html_TableItem(fh, 1, state);
  // The same field name was given to the link in the first cell. 18 equals kDdlNameChars, the
  // length to which the setter cuts a column name.
  html_ascInputTextFixed(fh, field, name, 18, 18);
  html_TableItem(fh, 1, state);
  // The pulldown is given the type number, not the index: a char column, index 1, passes 2.
  html_ascPulldown(fh, type, static_cast<int>(kDdlTypeCount), TypesText,
                   static_cast<int>(DDLGetAttributeTypeNo(list, n, m)));
  html_TableItem(fh, 1, state);
  html_ascInputTextFixed(fh, length, length_value, 4, 4);
  html_TableItem(fh, 1, state);
  html_ascInputTextFixed(fh, decimals, decimals_value, 3, 3);
  html_TableItem(fh, 1, state);
  html_ascInputText(fh, btv, true_value, 5);
  html_Nl(fh);
}

}  // namespace

int oneddl2form(OutputHandle* fh, const DDL* list, uint32_t n, size_t errmax, UCString* errbuf) {
  forms_text::empty_errbuf(errmax, errbuf);
  char table_field[kFieldNameSize], datif_field[kFieldNameSize];
  fnvNameTab2Text(kEditedTable, sizeof table_field, table_field);
  fnvDaTiF2Text(kEditedTable, sizeof datif_field, datif_field);

  // NULL when table n does not exist. The page is still written, with a placeholder name, format
  // number 0 and no column rows.
  const char* table_name = ascDDLGetName(list, n);
  EscapedName name;
  html_ascEscape(table_name == nullptr ? "sometable" : table_name, sizeof name, name);
  html_ascText(fh, "CREATE TABLE");
  html_Space(fh, 1);
  html_ascInputTextFixed(fh, table_field, name, 18, 18);
  html_Space(fh, 5);
  html_ascText(fh, "Date/Time Format");
  html_Space(fh, 1);
  html_ascPulldown(fh, datif_field, kDaTiFCount, DaTiFExtText,
                   static_cast<int>(DDLGetDaTiFNo(list, n)));
  html_Br(fh);

  // One state object has to accompany every call from html_TableStart to html_TableEnd, including
  // those made in column_row.
  TableState state;
  html_TableStart(fh, 1, &state);
  html_TableRow(fh, &state);
  for (const HeadLink& head : kHeadLinks) {
    html_TableHeadItem(fh, 0, &state);
    html_ascLink(fh, head.target, head.text);
  }
  html_Nl(fh);
  // The count is read again before each row.
  for (uint32_t m = 1; m <= DDLNoOfAttributes(list, n); ++m) column_row(fh, list, n, m, &state);
  html_TableEnd(fh, &state);
  return 1;
}

int ddl2form(OutputHandle* fh, const DDL* list, uint32_t n, const UCString* location, size_t errmax,
             UCString* errbuf) {
  // An empty list writes nothing and counts as success; errbuf is not emptied in this case.
  if (list == nullptr) return 1;
  // Returns 1 on every path, so the result is not tested. It also empties errbuf, which is why it
  // must run before the allocation can report a failure there.
  oneddl2form(fh, list, n, errmax, errbuf);
  const size_t size = html_EscapedSize(location);
  auto* escaped = static_cast<UCString*>(std::malloc(size));
  if (escaped == nullptr) {
    // The editor part has already been written by now, so a 0 from here means an incomplete page,
    // not an absent one.
    uc_sprintfmax(errmax, errbuf, "%s", kMallocFailed);
    return 0;
  }
  html_Escape(location, size, escaped);
  // A NULL location is passed on as NULL rather than as its escaped buffer, so formlocation2html
  // can tell it from an empty text.
  formlocation2html(fh, location == nullptr ? nullptr : escaped);
  std::free(escaped);
  return 1;
}
