// The HTML writer: the fragment writers of every gateway page, their
// escaping, the table writer with its caller-held state, error and
// information blocks, the input type names of the form parser and three
// fragments of the data-entry design pages. Everything goes through the
// output handle with uc_fhprintf; the escaping writers make one call per
// character or entity, so they need no buffer.
#include "gateway/base/html.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gateway/base/form_decode.h"
#include "gateway/base/format.h"

// Writes HTML piece by piece to the caller's output handle, so the order of the calls is the order
// of the page and nothing can be taken back. Elements such as forms, lists and table cells are
// opened by one call and closed by another, and pairing them is the caller's duty. Only the table
// writers carry state between calls, in a TableState that html_TableStart has to clear first. The
// error lists, the design page fragments and the coded form field are built from the simpler
// writers. The anchor formatters fill a caller's buffer instead, and the input type lookups only
// search a constant table.
const char InputTypeText[kInputTypeCount][kInputTypeTextSize] = {
    "",       "submit",   "reset", "image",    "hidden",   "radio",
    "checkbox", "password", "text",  "input", "textarea", "select",
};

namespace {

// Both bytes of a unit must be zero to end a text: the unit 0x0100 is stored as 00 01 and is not
// an end.
bool uc_empty(const UCString* t) { return t == nullptr || (t[0] == 0 && t[1] == 0); }
bool asc_empty(const char* t) { return t == nullptr || t[0] == '\0'; }
// Needed where the text itself is read: html_FormStart looks at the first character of its query,
// which a NULL would not allow.
const char* or_empty(const char* t) { return t == nullptr ? "" : t; }
const UCString* or_empty(const UCString* t) { return t == nullptr ? UCNULL : t; }

// The entity of an escaped character, NULL for a character written as is.
const char* entity_of(unsigned unit) {
  // The whole 16-bit unit is compared, so 0x013C does not count as '<' although its low byte is
  // 0x3C.
  switch (unit) {
    case '>':
      return "&gt ";
    case '<':
      return "&lt ";
    case '&':
      return "&amp ";
    default:
      return nullptr;
  }
}

// Fixed ASCII ranges keep the result independent of the C locale; a byte from 0x80 up is never a
// letter here and gets escaped by html_InputTextHiddenURLE.
bool is_alnum_byte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The value part of a hidden field: prefix, the text, suffix; the short
// form without VALUE when the text is empty.
void hidden_field_units(OutputHandle* fh, const char* name, const UCString* text, size_t units) {
  if (units == 0) {
    uc_fhprintf(fh, "<INPUT TYPE=\"hidden\" NAME=\"%s\">", name);
    return;
  }
  uc_fhprintf(fh, "<INPUT TYPE=\"hidden\" NAME=\"%s\" VALUE=\"", name);
  // The length comes from the count and not from a terminator, so the text may be a slice of a
  // buffer that does not end in a zero unit.
  uc_fhwrite(text, units, fh);
  uc_fhprintf(fh, "\">");
}

}  // namespace

// ---- Fixed fragments ----------------------------------------------------------

void html_Exit(OutputHandle* fh) { uc_fhprintf(fh, "\n%s</BODY></HTML>\n", ""); }
void html_Br(OutputHandle* fh) { uc_fhprintf(fh, "<BR>\n"); }
void html_Hr(OutputHandle* fh) { uc_fhprintf(fh, "<HR>\n"); }
void html_Nl(OutputHandle* fh) { uc_fhprintf(fh, "\n"); }
void html_PreStart(OutputHandle* fh) { uc_fhprintf(fh, "<PRE>"); }
void html_PreEnd(OutputHandle* fh) { uc_fhprintf(fh, "\n</PRE>"); }
void html_CentreStart(OutputHandle* fh) { uc_fhprintf(fh, "<CENTER>"); }
void html_CentreEnd(OutputHandle* fh) { uc_fhprintf(fh, "</CENTER>"); }
void html_ListStart(OutputHandle* fh) { uc_fhprintf(fh, "<UL>\n"); }
void html_ListItem(OutputHandle* fh) { uc_fhprintf(fh, "<LI>\n"); }
void html_ListEnd(OutputHandle* fh) { uc_fhprintf(fh, "</UL>\n"); }
void html_FormEnd(OutputHandle* fh) { uc_fhprintf(fh, "</FORM>\n"); }

// Each round brings its own blank on both sides, so two entities in a row are separated by two
// blanks. The counter has the type of n and cannot wrap, since it stops at n, at most 65535.
void html_Space(OutputHandle* fh, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) uc_fhprintf(fh, " %s ", "&nbsp");
}

// ---- Texts and headings ---------------------------------------------------------

void html_Head(OutputHandle* fh, int level, const UCString* text) {
  // The level is passed twice because each conversion takes the next argument; the closing tag
  // needs its own copy.
  uc_fhprintf(fh, "<H%d> %us </H%d>\n", level, or_empty(text), level);
}

void html_ascHead(OutputHandle* fh, int level, const char* text) {
  uc_fhprintf(fh, "<H%d> %s </H%d>\n", level, or_empty(text), level);
}

void html_Text(OutputHandle* fh, const UCString* text) {
  if (text == nullptr) return;
  // Walks by unit and not by byte, low byte first: the bytes 3C 00 41 00 00 00 give 0x003C,
  // written as its entity, then 0x0041, written as "A", then the end.
  for (size_t i = 0; text[2 * i] != 0 || text[2 * i + 1] != 0; ++i) {
    unsigned unit = text[2 * i] | (static_cast<unsigned>(text[2 * i + 1]) << 8);
    const char* entity = entity_of(unit);
    if (entity != nullptr)
      uc_fhprintf(fh, "%s", entity);
    else
      uc_fhprintf(fh, "%uc", unit);
  }
}

void html_ascText(OutputHandle* fh, const char* text) {
  if (text == nullptr) return;
  for (const char* c = text; *c != '\0'; ++c) {
    // The cast keeps bytes above 0x7F in the range 128 to 255 where char is signed; without it
    // they would turn into huge unsigned values.
    const char* entity = entity_of(static_cast<unsigned char>(*c));
    if (entity != nullptr)
      uc_fhprintf(fh, "%s", entity);
    else
      uc_fhprintf(fh, "%c", *c);
  }
}

void html_TextNoEscape(OutputHandle* fh, const UCString* text) {
  if (text == nullptr) return;
  // The text goes in as an argument and not as the format, so a '%' inside it is written and not
  // taken as a conversion.
  uc_fhprintf(fh, "%us", text);
}

// No entity lookup takes place here, unlike in html_Text: a '<' goes out as '<'.
void html_Char(OutputHandle* fh, uint16_t unit) { uc_fhprintf(fh, "%uc", unit); }
void html_ascChar(OutputHandle* fh, char c) { uc_fhprintf(fh, "%c", c); }

// ---- Form fields ----------------------------------------------------------------

void html_ascInputTextFixed(OutputHandle* fh, const char* name, const char* value, int size,
                            int maxlength) {
  if (name == nullptr) return;
  if (asc_empty(value))
    uc_fhprintf(fh, "<INPUT TYPE=\"text\" NAME=\"%s\" SIZE=%d MAXLENGTH=%d>", name, size,
                maxlength);
  else
    uc_fhprintf(fh, "<INPUT TYPE=\"text\" NAME=\"%s\" SIZE=%d MAXLENGTH=%d VALUE=\"%s\">", name,
                size, maxlength, value);
}

void html_InputTextFixed(OutputHandle* fh, const char* name, const UCString* value, int size,
                         int maxlength) {
  if (name == nullptr) return;
  if (uc_empty(value))
    uc_fhprintf(fh, "<INPUT TYPE=\"text\" NAME=\"%s\" SIZE=%d MAXLENGTH=%d>", name, size,
                maxlength);
  else
    uc_fhprintf(fh, "<INPUT TYPE=\"text\" NAME=\"%s\" SIZE=%d MAXLENGTH=%d VALUE=\"%us\">", name,
                size, maxlength, value);
}

void html_ascInputText(OutputHandle* fh, const char* name, const char* value, int size) {
  if (name == nullptr) return;
  if (asc_empty(value))
    uc_fhprintf(fh, "<INPUT TYPE=\"text\" NAME=\"%s\" SIZE=%d>", name, size);
  else
    uc_fhprintf(fh, "<INPUT TYPE=\"text\" NAME=\"%s\" SIZE=%d VALUE=\"%s\">", name, size, value);
}

void html_InputText(OutputHandle* fh, const char* name, const UCString* value, int size) {
  if (name == nullptr) return;
  if (uc_empty(value))
    uc_fhprintf(fh, "<INPUT TYPE=\"text\" NAME=\"%s\" SIZE=%d>", name, size);
  else
    uc_fhprintf(fh, "<INPUT TYPE=\"text\" NAME=\"%s\" SIZE=%d VALUE=\"%us\">", name, size, value);
}

void html_ascInputTextHidden(OutputHandle* fh, const char* name, const char* value) {
  if (name == nullptr) return;
  if (asc_empty(value))
    uc_fhprintf(fh, "<INPUT TYPE=\"hidden\" NAME=\"%s\">", name);
  else
    uc_fhprintf(fh, "<INPUT TYPE=\"hidden\" NAME=\"%s\" VALUE=\"%s\">", name, value);
}

void html_InputTextHidden(OutputHandle* fh, const char* name, const UCString* value) {
  if (name == nullptr) return;
  if (uc_empty(value))
    uc_fhprintf(fh, "<INPUT TYPE=\"hidden\" NAME=\"%s\">", name);
  else
    uc_fhprintf(fh, "<INPUT TYPE=\"hidden\" NAME=\"%s\" VALUE=\"%us\">", name, value);
}

void html_InputTextHiddenI(OutputHandle* fh, const char* name, int value) {
  UCString number[32];
  // The size is in bytes: 32 bytes leave room for 15 characters and the terminator, and the
  // longest 32-bit value, -2147483648, needs 11. The number is never empty, so VALUE is always
  // written, even for 0.
  uc_sprintfmax(sizeof number, number, "%d", value);
  // The check for a NULL name is left to this call.
  html_InputTextHidden(fh, name, number);
}

void html_InputTextHiddenURLE(OutputHandle* fh, const char* name, size_t count,
                              const unsigned char* bytes) {
  if (name == nullptr) return;
  // A NULL pointer counts as no bytes whatever the count says, so the loop below never reads
  // through it.
  if (count == 0 || bytes == nullptr) {
    uc_fhprintf(fh, "<INPUT TYPE=\"hidden\" NAME=\"%s\">", name);
    return;
  }
  uc_fhprintf(fh, "<INPUT TYPE=\"hidden\" NAME=\"%s\" VALUE=\"", name);
  // Runs by count, so zero bytes inside the data are kept and written as "%00". The bytes of "A b"
  // become "A%20b".
  for (size_t i = 0; i < count; ++i) {
    if (is_alnum_byte(bytes[i])) {
      uc_fhprintf(fh, "%c", bytes[i]);
    } else {
      // Two digits of the unsigned byte, so that every escape decodes.
      char escape[4];
      // The C library formats the escape because the gateway's own engines have no widths, and a
      // byte such as 0x0A needs its leading zero: "%0a". The '%', two digits and the terminator
      // fill the four bytes exactly.
      std::snprintf(escape, sizeof escape, "%%%02x", static_cast<unsigned>(bytes[i]));
      // Passed through "%s" because the escape starts with '%', which would be read as a
      // conversion if it were the format.
      uc_fhprintf(fh, "%s", escape);
    }
  }
  uc_fhprintf(fh, "\">");
}

void html_InputRadio(OutputHandle* fh, const char* name, const char* value, const char* label) {
  if (name == nullptr) return;
  // Unlike the text fields, a radio button keeps its VALUE attribute even when the value is NULL
  // or empty; it is then written as VALUE="".
  uc_fhprintf(fh, " <INPUT TYPE=\"radio\" NAME=\"%s\" VALUE=\"%s\"> %s", name, or_empty(value),
              or_empty(label));
}

void html_InputCheck(OutputHandle* fh, const char* name, const char* value, const char* label) {
  if (name == nullptr) return;
  uc_fhprintf(fh, " <INPUT TYPE=\"checkbox\" NAME=\"%s\" VALUE=\"%s\"> %s", name,
              or_empty(value), or_empty(label));
}

void html_Submit(OutputHandle* fh, const UCString* label) {
  // Only NULL drops the attribute. An empty label still writes value="", which differs from the
  // rule of the text and hidden fields.
  if (label == nullptr)
    uc_fhprintf(fh, " <INPUT TYPE=\"submit\">");
  else
    uc_fhprintf(fh, " <INPUT TYPE=\"submit\" value=\"%us\">", label);
}

void html_ascSubmit(OutputHandle* fh, const char* label) {
  if (label == nullptr)
    uc_fhprintf(fh, " <INPUT TYPE=\"submit\">");
  else
    uc_fhprintf(fh, " <INPUT TYPE=\"submit\" value=\"%s\">", label);
}

void html_ascPulldown(OutputHandle* fh, const char* name, int count, const char* const* options,
                      int selected) {
  if (name == nullptr) return;
  uc_fhprintf(fh, "<SELECT NAME=\"%s\">", name);
  // A NULL option list or a count of zero or less gives a SELECT without options, still properly
  // closed.
  for (int i = 0; options != nullptr && i < count; ++i) {
    const char* text = or_empty(options[i]);
    // The selection counts from 1 while the index counts from 0: selected = 2 marks options[1]. A
    // value of 0, or one above count, marks none.
    if (i + 1 == selected)
      uc_fhprintf(fh, "<OPTION SELECTED> %s ", text);
    else
      uc_fhprintf(fh, "<OPTION> %s ", text);
  }
  uc_fhprintf(fh, "</SELECT>");
}

void html_Pulldown(OutputHandle* fh, const char* name, int count, const UCString* const* options,
                   int selected) {
  if (name == nullptr) return;
  uc_fhprintf(fh, "<SELECT NAME=\"%s\">", name);
  for (int i = 0; options != nullptr && i < count; ++i) {
    const UCString* text = or_empty(options[i]);
    // Same numbering from 1 as in html_ascPulldown; the two have to stay in step.
    if (i + 1 == selected)
      uc_fhprintf(fh, "<OPTION SELECTED> %us ", text);
    else
      uc_fhprintf(fh, "<OPTION> %us ", text);
  }
  uc_fhprintf(fh, "</SELECT>");
}

void html_FormStart(OutputHandle* fh, const char* action, const char* query) {
  const char* q = or_empty(query);
  // Action "a" with query "b=1" gives ACTION="a?b=1"; with an empty query it is ACTION="a". The
  // form stays open until html_FormEnd is called.
  uc_fhprintf(fh, "<FORM ACTION=\"%s%s%s\" METHOD=\"post\">", or_empty(action),
              q[0] != '\0' ? "?" : "", q);
}

// ---- Links ----------------------------------------------------------------------

void html_RelLink(OutputHandle* fh, const char* anchor, const char* text) {
  const char* a = or_empty(anchor);
  // The link without text still holds a blank between its tags.
  if (asc_empty(text))
    uc_fhprintf(fh, "<A HREF=\"#%s\"> </a>", a);
  else
    uc_fhprintf(fh, "<A HREF=\"#%s\"> %s </a>", a, text);
}

void html_Link(OutputHandle* fh, const UCString* target, const UCString* text) {
  const UCString* t = or_empty(target);
  if (uc_empty(text))
    uc_fhprintf(fh, "<A HREF=\"%us\"> </a>", t);
  else
    uc_fhprintf(fh, "<A HREF=\"%us\"> %us </a>", t, text);
}

void html_ascLink(OutputHandle* fh, const char* target, const char* text) {
  const char* t = or_empty(target);
  if (asc_empty(text))
    uc_fhprintf(fh, "<A HREF=\"%s\"> </a>", t);
  else
    uc_fhprintf(fh, "<A HREF=\"%s\"> %s </a>", t, text);
}

char* shtml_NamedAnchorStart(char* buf, size_t size, const char* name) {
  if (buf == nullptr || name == nullptr) return nullptr;
  // The 12 bytes are the 9 characters before the name, the 2 after it and the terminator: the name
  // "top" needs a size of 15. With this check the formatting below never cuts the tag short.
  if (size < std::strlen(name) + 12) return nullptr;
  std::snprintf(buf, size, "<A NAME=\"%s\">", name);
  return buf;
}

char* shtml_NamedAnchorEnd(char* buf, size_t size) {
  // The tag has 4 characters and needs a fifth byte for its terminator.
  if (buf == nullptr || size <= 4) return nullptr;
  std::snprintf(buf, size, "</A>");
  return buf;
}

// ---- Tables ---------------------------------------------------------------------

void html_TableStart(OutputHandle* fh, int border, TableState* state) {
  if (state == nullptr) return;
  uc_fhprintf(fh, border ? "<TABLE BORDER>\n" : "<TABLE>\n");
  // Clearing both flags here lets the caller pass a record that was never initialised.
  state->data_open = 0;
  state->head_open = 0;
}

void html_TableHeadItem(OutputHandle* fh, int nowrap, TableState* state) {
  if (state == nullptr) return;
  // The request is dropped without output or a change of state. Header cells are possible again
  // after html_TableRow, which clears data_open.
  if (state->data_open) return;
  // Header cells of one row follow each other, so the next one closes the one before it.
  if (state->head_open) uc_fhprintf(fh, "</TH>");
  uc_fhprintf(fh, nowrap ? "<TH NoWrap>" : "<TH>");
  state->head_open = 1;
}

void html_TableItem(OutputHandle* fh, int nowrap, TableState* state) {
  if (state == nullptr) return;
  // At most one of these two closing tags is written: a header cell is opened only while data_open
  // is clear, and opening a data cell clears head_open.
  if (state->head_open) uc_fhprintf(fh, "</TH>");
  if (state->data_open) uc_fhprintf(fh, "</TD>");
  uc_fhprintf(fh, nowrap ? "<TD Nowrap>" : "<TD>");
  state->data_open = 1;
  state->head_open = 0;
}

void html_TableRow(OutputHandle* fh, TableState* state) {
  if (state == nullptr) return;
  // Start, row, header cell, row, data cell and end give, with line breaks left out,
  // <TABLE><TR><TH><TR><TD></TD></TABLE>. Rows have no end tag of their own.
  uc_fhprintf(fh, state->data_open ? "</TD><TR>" : "<TR>");
  // Both flags must be cleared, or the first cell of the new row would write a closing tag for a
  // cell of the old one.
  state->data_open = 0;
  state->head_open = 0;
}

void html_TableEnd(OutputHandle* fh, TableState* state) {
  if (state == nullptr) return;
  uc_fhprintf(fh, state->data_open ? "</TD></TABLE>\n" : "</TABLE>\n");
  state->data_open = 0;
  state->head_open = 0;
}

// ---- Error and information blocks ------------------------------------------------

void html_Error_list(OutputHandle* fh, const UCString* title, const UCString* const* lines,
                     size_t count) {
  if (title == nullptr) return;
  html_Head(fh, 3, title);
  // The count passed by html_Error includes the closing nullptr: two lines arrive as count 3 and
  // the loop stops at index 2. With a count of 0 the list is not read at all.
  for (size_t i = 0; i < count && lines[i] != nullptr; ++i) {
    html_Text(fh, lines[i]);
    html_Br(fh);
  }
}

void html_ascError_list(OutputHandle* fh, const char* title, const char* const* lines,
                        size_t count) {
  if (title == nullptr) return;
  html_ascHead(fh, 3, title);
  // A line that is empty but not NULL does not end the list; it still gets its line break.
  for (size_t i = 0; i < count && lines[i] != nullptr; ++i) {
    html_ascText(fh, lines[i]);
    html_Br(fh);
  }
}

// ---- Input types ----------------------------------------------------------------

int html_GetInputType(const UCString* name) {
  if (uc_empty(name)) return 0;
  // The row number in InputTypeText is the code, so rows must not be reordered. The search starts
  // at 1 because row 0 is the empty name, and its code doubles as the answer for no match.
  for (int code = 1; code < kInputTypeCount; ++code)
    if (uc_ascstrcasecmp(name, InputTypeText[code]) == 0) return code;
  return 0;
}

// The pointer leads into the constant table, so it stays valid and must not be freed.
const char* html_GetInputTypeText(int code) {
  if (code < 0 || code >= kInputTypeCount) return InputTypeText[0];
  return InputTypeText[code];
}

// ---- Fragments of the data-entry design pages ---------------------------------------

void action2html(OutputHandle* fh) {
  // Both buttons share one field name, which makes them a single choice in the browser; neither is
  // preselected.
  html_InputRadio(fh, "WhatNow", "Check", "Check");
  html_InputRadio(fh, "WhatNow", "Install", "Install");
  html_ascSubmit(fh, "Go");
  // Ends the form, so all its other fields have to be written before action2html is called.
  html_FormEnd(fh);
}

void formlocation2html(OutputHandle* fh, const UCString* value) {
  html_ascText(fh, "Form File Name");
  html_InputText(fh, "fl_", value, 15);
  html_Br(fh);
}

int form2html(OutputHandle* fh, const unsigned char* bytes, size_t n, int coded) {
  // With n at 0 both branches below leave the bytes unread and write the field without a VALUE.
  if (bytes == nullptr) n = 0;
  if (coded) {
    // Each byte takes two digits and their index is 32 bits wide. The largest n let through,
    // 2147483647, gives 4294967294 digits, which still fits.
    if (n > UINT32_MAX / 2) return 0;  // more digits than the coding can number
    uint32_t digits = static_cast<uint32_t>(2 * n);
    // One byte more than the digits, for the terminator: 3 bytes of form need 6 digits and a
    // buffer of 7.
    char* text = static_cast<char*>(std::malloc(size_t{digits} + 1));
    // Nothing has been written at this point, so a return of 0 leaves the page without the field
    // and not with half of it.
    if (text == nullptr) return 0;
    for (uint32_t i = 0; i < digits; ++i)
      cu_CodedFormVar(i, bytes, static_cast<uint32_t>(n), &text[i]);
    // html_ascInputTextHidden takes no length and finds the end of the digits by this terminator.
    text[digits] = '\0';
    html_ascInputTextHidden(fh, "f_", text);
    std::free(text);
    return 1;
  }
  // The form as UCString text, read no further than its n bytes.
  size_t units = 0;
  while (2 * units + 1 < n && (bytes[2 * units] != 0 || bytes[2 * units + 1] != 0)) ++units;
  // The scan takes a unit only if both its bytes lie within n, so an odd last byte is left out: n
  // = 5 gives at most 2 units.
  hidden_field_units(fh, "f_", bytes, units);
  return 1;
}
