// The HTML writer: small fragment writers through which every page of the
// gateway is written to the output handle. Most come in pairs: an html_
// writer that takes UCString texts and an html_asc writer that takes 8-bit
// texts; names of form fields are 8-bit in both. Writers return nothing and
// ignore write failures (only the header writer of cgi.h reports them).
//
// The escaping writers (html_Text, html_ascText and the lines of error and
// information blocks) turn '>' into "&gt ", '<' into "&lt " and '&' into
// "&amp " (the entity name and a blank, no semicolon), one write per
// character. Headings, field names, values and link texts are written as
// they are. A NULL text writes like the empty text unless a writer says
// otherwise; a field writer given a NULL name writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/cgi.h"
#include "gateway/base/ucstring.h"

// ---- Fixed fragments ----------------------------------------------------------

void html_Exit(OutputHandle* fh);         // "\n</BODY></HTML>\n"
void html_Br(OutputHandle* fh);           // "<BR>\n"
void html_Hr(OutputHandle* fh);           // "<HR>\n"
void html_Nl(OutputHandle* fh);           // "\n"
void html_PreStart(OutputHandle* fh);     // "<PRE>"
void html_PreEnd(OutputHandle* fh);       // "\n</PRE>"
void html_CentreStart(OutputHandle* fh);  // "<CENTER>"
void html_CentreEnd(OutputHandle* fh);    // "</CENTER>"
void html_ListStart(OutputHandle* fh);    // "<UL>\n"
void html_ListItem(OutputHandle* fh);     // "<LI>\n"
void html_ListEnd(OutputHandle* fh);      // "</UL>\n"
void html_FormEnd(OutputHandle* fh);      // "</FORM>\n"
// " &nbsp " n times; nothing for 0.
void html_Space(OutputHandle* fh, uint16_t n);

// ---- Texts and headings ---------------------------------------------------------

// "<H%d> text </H%d>\n", the text unescaped.
void html_Head(OutputHandle* fh, int level, const UCString* text);
void html_ascHead(OutputHandle* fh, int level, const char* text);
// The text escaped; nothing for NULL or the empty text.
void html_Text(OutputHandle* fh, const UCString* text);
void html_ascText(OutputHandle* fh, const char* text);
// The text unchanged.
void html_TextNoEscape(OutputHandle* fh, const UCString* text);
// One UCS-2 unit (narrowed), one 8-bit character.
void html_Char(OutputHandle* fh, uint16_t unit);
void html_ascChar(OutputHandle* fh, char c);

// ---- Form fields ----------------------------------------------------------------

// <INPUT TYPE="text" NAME=.. SIZE=.. MAXLENGTH=.. VALUE=..>; no VALUE for a
// NULL or empty value.
void html_ascInputTextFixed(OutputHandle* fh, const char* name, const char* value, int size,
                            int maxlength);
void html_InputTextFixed(OutputHandle* fh, const char* name, const UCString* value, int size,
                         int maxlength);
// <INPUT TYPE="text" NAME=.. SIZE=.. VALUE=..>; no VALUE for NULL or empty.
void html_ascInputText(OutputHandle* fh, const char* name, const char* value, int size);
void html_InputText(OutputHandle* fh, const char* name, const UCString* value, int size);
// <INPUT TYPE="hidden" NAME=.. VALUE=..>; no VALUE for NULL or empty.
void html_ascInputTextHidden(OutputHandle* fh, const char* name, const char* value);
void html_InputTextHidden(OutputHandle* fh, const char* name, const UCString* value);
// A hidden field whose value is the number in decimal.
void html_InputTextHiddenI(OutputHandle* fh, const char* name, int value);
// A hidden field whose value is the `count` bytes, letters and digits as
// they are, every other byte as '%' and two hexadecimal digits.
void html_InputTextHiddenURLE(OutputHandle* fh, const char* name, size_t count,
                              const unsigned char* bytes);
// " <INPUT TYPE="radio" NAME=.. VALUE=..> label" (all 8-bit).
void html_InputRadio(OutputHandle* fh, const char* name, const char* value, const char* label);
// " <INPUT TYPE="checkbox" NAME=.. VALUE=..> label".
void html_InputCheck(OutputHandle* fh, const char* name, const char* value, const char* label);
// " <INPUT TYPE="submit" value=..>"; without value for a NULL label.
void html_Submit(OutputHandle* fh, const UCString* label);
void html_ascSubmit(OutputHandle* fh, const char* label);
// <SELECT NAME=..> with one <OPTION> per text, "<OPTION SELECTED>" for the
// option numbered `selected` (counted from 1), then </SELECT>.
void html_ascPulldown(OutputHandle* fh, const char* name, int count, const char* const* options,
                      int selected);
void html_Pulldown(OutputHandle* fh, const char* name, int count, const UCString* const* options,
                   int selected);
// <FORM ACTION="action?query" METHOD="post">; the '?' only for a non-empty
// query (a NULL query counts as empty).
void html_FormStart(OutputHandle* fh, const char* action, const char* query);

// ---- Links ----------------------------------------------------------------------

// <A HREF="#anchor"> text </a>; "<A HREF="#anchor"> </a>" for NULL/empty text.
void html_RelLink(OutputHandle* fh, const char* anchor, const char* text);
// <A HREF="target"> text </a>; the same short form for NULL/empty text.
void html_Link(OutputHandle* fh, const UCString* target, const UCString* text);
void html_ascLink(OutputHandle* fh, const char* target, const char* text);
// Formats <A NAME="name"> into buf and returns buf; NULL (buf untouched)
// when size is below strlen(name) + 12.
char* shtml_NamedAnchorStart(char* buf, size_t size, const char* name);
// Formats </A> into buf and returns buf; NULL for a size of 4 or less.
char* shtml_NamedAnchorEnd(char* buf, size_t size);

// ---- Tables ---------------------------------------------------------------------
// The usual order: TableStart, then per row TableRow and its cells
// (TableHeadItem, TableItem, the caller writing each cell's content after
// the call), then TableEnd. A NULL state writes nothing.

// The caller's record of a table being written.
struct TableState {
  uint32_t data_open;  // a data cell (TD) is open
  uint32_t head_open;  // a header cell (TH) is open
};
static_assert(sizeof(TableState) == 8);

// "<TABLE BORDER>\n" or "<TABLE>\n"; clears both flags.
void html_TableStart(OutputHandle* fh, int border, TableState* state);
// A header cell; nothing at all while a data cell is open.
void html_TableHeadItem(OutputHandle* fh, int nowrap, TableState* state);
// A data cell, closing what is open.
void html_TableItem(OutputHandle* fh, int nowrap, TableState* state);
// A new row; an open header cell is not closed.
void html_TableRow(OutputHandle* fh, TableState* state);
// The table end.
void html_TableEnd(OutputHandle* fh, TableState* state);

// ---- Error and information blocks ------------------------------------------------

// A level-3 heading with the title, then every line escaped and followed by
// "<BR>\n". Nothing for a NULL title. The lines come after the title and
// end with nullptr, which the compiler checks:
//   html_ascError(fh, "Drop failed.", line1, line2, nullptr);
// The _list forms take `count` line pointers and stop early at a null one.
void html_Error_list(OutputHandle* fh, const UCString* title, const UCString* const* lines,
                     size_t count);
void html_ascError_list(OutputHandle* fh, const char* title, const char* const* lines,
                        size_t count);

template <class... L>
void html_Error(OutputHandle* fh, const UCString* title, L... lines) {
  static_assert(ucstring_detail::ends_with_nullptr<L...>(), "line list must end with nullptr");
  const UCString* list[] = {static_cast<const UCString*>(lines)...};
  html_Error_list(fh, title, list, sizeof...(L));
}
template <class... L>
void html_ascError(OutputHandle* fh, const char* title, L... lines) {
  static_assert(ucstring_detail::ends_with_nullptr<L...>(), "line list must end with nullptr");
  const char* list[] = {static_cast<const char*>(lines)...};
  html_ascError_list(fh, title, list, sizeof...(L));
}
// Information blocks are written exactly as error blocks.
template <class... L>
void html_Info(OutputHandle* fh, const UCString* title, L... lines) {
  html_Error(fh, title, lines...);
}
template <class... L>
void html_ascInfo(OutputHandle* fh, const char* title, L... lines) {
  html_ascError(fh, title, lines...);
}

// ---- Input types ----------------------------------------------------------------

constexpr int kInputTypeCount = 12;
constexpr int kInputTypeTextSize = 9;
// The HTML input type names by code: 0 "" (none), 1 submit, 2 reset,
// 3 image, 4 hidden, 5 radio, 6 checkbox, 7 password, 8 text, 9 input,
// 10 textarea, 11 select.
extern const char InputTypeText[kInputTypeCount][kInputTypeTextSize];
static_assert(sizeof(InputTypeText) == 108);

// The first code whose name equals `name` ignoring case; 0 for NULL, the
// empty name and an unknown name.
int html_GetInputType(const UCString* name);
// The name of a code; "" for a code outside 0 to 11.
const char* html_GetInputTypeText(int code);

// ---- Fragments of the data-entry design pages ---------------------------------------

// The choice "WhatNow" between "Check" and "Install", the "Go" button and
// the form end.
void action2html(OutputHandle* fh);
// "Form File Name", the text input "fl_" with the value (size 15), <BR>.
void formlocation2html(OutputHandle* fh, const UCString* value);
// The form as the hidden field "f_": with `coded` set, its n bytes as a
// coded form variable (returns 0 when no memory is left for the digits);
// else the bytes as a UCString (read no further than n bytes). Returns 1.
int form2html(OutputHandle* fh, const unsigned char* bytes, size_t n, int coded);
