// Form analysis: an uploaded page parsed through a parser input, where its
// BODY tags and its FORM ACTION value lie (ParseInfo), the check that they
// exist, and one table definition per FORM derived from its fields.
//
// Columns by input type (TYPE, else INPUT, TEXTAREA or SELECT):
// - submit, reset, image: none;
// - radio: one char column NAME per group, as long as its longest VALUE,
//   with the VALUEs as permitted values, located at the first button;
// - checkbox: a boolean column NAME + VALUE (VALUE "on" when absent or
//   empty) with the VALUE as true value;
// - SELECT MULTIPLE: a boolean column NAME + value per option (its VALUE,
//   else its label);
// - SELECT: one char column NAME as long as the longest option value, the
//   values as permitted values;
// - any other type: a char column NAME of length SIZE (a decimal number
//   from the start of the text, 0 when there is none or it lies beyond the
//   32-bit range), a varchar column without SIZE.
// Every kind but submit, reset and image needs a NAME. Column names are
// cut to 18 characters before they are looked up or added, as the table
// stores them; they keep whatever the form wrote (blanks included): names
// are checked before any CREATE TABLE text, not here (DDLCheckIdentifiers).
// Column locations are those of the field's tag (a SELECT's for its
// options); the form-field name is NAME. A page yields at most
// kDdlMaxTables tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/ucstring.h"
#include "gateway/forms/html_records.h"
#include "gateway/forms/parser_input.h"
#include "gateway/forms/table_definition.h"

struct GenPgInfo;

// Offsets and lengths in characters of the page text; -1 when absent.
struct ParseInfo {
  int32_t body_start_offset;
  int32_t body_start_length;  // "<" to ">"
  int32_t body_end_offset;
  int32_t body_end_length;
  int32_t action_offset;  // the first FORM's ACTION value (its opening quote)
  int32_t action_length;  // quotes included
  GenPgInfo* tags;        // template tags; NULL for a parsed form
};

// Size of the 8-bit message buffers of the analysis.
constexpr size_t kParseMessageSize = 501;
// The table name of every derived table.
inline constexpr const char kDerivedTableName[] = "sometable";

// Parses the page of the input under the parser's exclusion object. A
// syntax error or stack overflow: 0 with the parser's message. Otherwise 1
// with the ParseInfo; when the page lacks BODY tags or an ACTION, IsValidForm's
// message goes into errbuf. When `list` is not NULL it receives the derived
// tables (NULL when there are none), and a message the derivation leaves
// replaces IsValidForm's. errbuf is otherwise left as it was. The element
// chain stays the parser's (HtmlElements) until the next parse.
int ParseDdl(ParserInput* input, DDL** list, ParseInfo* info, uint16_t errmax, UCString* errbuf);
// The same without the check and the tables.
int ParseHTML(ParserInput* input, ParseInfo* info, uint16_t errmax, UCString* errbuf);

// The ParseInfo of an element chain: the first BODY start tag, the first
// BODY end tag and the first FORM's ACTION value.
void GetParseInfo(const HtmlElement* chain, ParseInfo* info);
// The first item of the type; NULL when none.
const HtmlElement* GetHtmlElementsType(const HtmlElement* chain, int32_t type);
// 1 when BODY start, BODY end and ACTION were found; else 0 with "Bad HTML
// BODY or not specified." or "Bad HTML FORM ACTION or not specified.",
// cut to `size` bytes.
int IsValidForm(const ParseInfo* info, size_t size, char* message);
// One table per FORM in page order, named "sometable"; the list ends before
// the first FORM that fails (its message in `message`) or has no fields.
DDL* HtmlElements2Dll(const HtmlElement* chain, size_t size, char* message);
// One FORM's table; NULL without fields (no message) or with a message
// ("Input/textarea tag has bad name at offset %d", "Input tag has bad value
// (%s) at offset %d", a table-definition text followed by " (radio)",
// " (checkbox)", " (select multiple)", " (select)" or " (text)"), cut to
// `size` bytes.
DDL* Elements2Dll(const char* name, const Element* elements, int32_t action_offset,
                  int32_t action_length, size_t size, char* message);

// The text of the first Value with that attribute token; NULL when none.
UCString* GetVarText(const Value* chain, int32_t attribute_token);
// 1 when a Value with that attribute token exists.
int ExistsVar(const Value* chain, int32_t attribute_token);
// The element's tag token; 258 for NULL.
int32_t GetElementTag(const Element* element);
// The option list of a SELECT's first Value; NULL for NULL.
Element* GetVarSelectOptions(const Value* value);
