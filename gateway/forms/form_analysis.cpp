// Form analysis (see form_analysis.h): the parse of a page through its
// input, its ParseInfo and check, and the table definitions of its FORMs.
#include "gateway/forms/form_analysis.h"

#include <cstdlib>
#include <string>

#include "gateway/base/format.h"
#include "gateway/base/html.h"
#include "gateway/forms/form_grammar.h"
#include "gateway/forms/html_scanner.h"
#include "gateway/forms/html_tokens.h"
#include "gateway/forms/parser_switch.h"
#include "gateway/forms/template_tags.h"
#include "gateway/forms/text_units.h"

namespace {

using forms_text::is_empty;

// html_GetInputType's codes.
enum InputType {
  // Codes without a name here, along with kUnknown, kInput and kTextarea, reach the default branch
  // of add_columns and become text columns.
  kUnknown = 0,
  kSubmit = 1,
  kReset = 2,
  kImage = 3,
  kRadio = 5,
  kCheckbox = 6,
  kInput = 9,
  kTextarea = 10,
  kSelect = 11,
};

// Binds the input, parses under the exclusion object and leaves the
// ParseInfo; 0 with the parser's message. `then` runs on success before
// the exclusion object is left.
template <class Then>
int parse_page(ParserInput* input, ParseInfo* info, uint16_t errmax, UCString* errbuf, Then then) {
  if (!ParserReady(errmax, errbuf)) return 0;
  if (input == nullptr) {
    uc_sprintfmax(errmax, errbuf, "%s", kParserInputSources);
    return 0;
  }
  InitForParserInputFileRoutineAscii(input);
  // The parser leaves its results in globals (HtmlElements, yyerrorstring), so the message is
  // copied, the ParseInfo read and the callback run before endexcl; after it another parse may
  // replace them.
  begexcl(YaccLexParserExcl, errmax, errbuf);
  const int outcome = yyparse();
  if (outcome != 0) {
    uc_sprintfmax(errmax, errbuf, "%s", yyerrorstring);
  } else {
    // Stands in when the caller passes no ParseInfo, because the callback still needs one:
    // ParseDdl checks it with IsValidForm.
    ParseInfo local;
    GetParseInfo(HtmlElements, info != nullptr ? info : &local);
    then(info != nullptr ? info : &local);
  }
  endexcl(YaccLexParserExcl, errmax, errbuf);
  // Turns yyparse's 0 for success into 1; a syntax error (1) and a stack overflow (2) both become
  // 0. What the callback finds has no influence on the result.
  return outcome == 0 ? 1 : 0;
}

// The first `kDdlNameChars` characters of a + b.
struct ColumnName {
  UCString text[2 * kDdlNameSize];
  ColumnName(const UCString* a, const UCString* b = nullptr) {
    uc_strcpymax(sizeof text, text, a, b != nullptr ? b : UCNULL, nullptr);
  }
};

int32_t text_length(const UCString* t) { return static_cast<int32_t>(uc_strlen(t)); }

// SIZE: a decimal number from the start of the text read in 64 bits; 0
// without one and beyond the 32-bit range.
int32_t size_value(const UCString* text) {
  std::string narrow(uc_strlen(text), '\0');
  for (size_t i = 0; i < narrow.size(); ++i) {
    // A character beyond 8 bits becomes NUL, which ends the number for strtoll instead of being
    // narrowed into some other character.
    const unsigned u = forms_text::unit_at(text, i);
    narrow[i] = u < 256 ? static_cast<char>(u) : '\0';
  }
  // strtoll skips leading blanks, accepts a sign and stops at the first character that is no
  // digit, so " 20px" gives 20 and "abc" gives 0. Text too long even for 64 bits is clamped to the
  // limits of long long, which the next line turns into 0 as well.
  const long long v = std::strtoll(narrow.c_str(), nullptr, 10);
  return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<int32_t>(v);
}

// An option's value: its VALUE, else its label; NULL when both are empty.
const UCString* option_value(const Element* option) {
  // An empty VALUE counts as absent, so the label takes over. Both SELECT functions treat the NULL
  // result as a bad value, which makes the whole FORM fail.
  const UCString* v = GetVarText(option->values, kTokValue);
  if (!is_empty(v)) return v;
  return is_empty(option->text_text) ? nullptr : option->text_text;
}

// What the column builders need about one field element, gathered once by add_columns. The
// pointers are borrowed and must outlive the builder call. The failing methods fill the caller's
// message buffer and return false, so that a builder can return their result directly.
struct Field {
  DDL* table;
  const UCString* name;
  int32_t tag_offset;  // as found, for messages
  int32_t offset;      // as stored: never negative
  int32_t length;
  size_t size;
  char* message;

  bool bad_value(const UCString* shown_name) const {
    char narrow[2 * kParseMessageSize];
    uc_2ascii(sizeof narrow, narrow, shown_name != nullptr ? shown_name : UCNULL);
    sprintfmax(size, message, "Input tag has bad value (%s) at offset %d", narrow, tag_offset);
    return false;
  }
  bool failed(const char* kind) const {
    strcpymax(size, message, DDLErrText(), kind, nullptr);
    return false;
  }
  // A new column at this field's location.
  bool add(const UCString* column, uint32_t type, const DDLTypeArgs& args, const char* kind,
           uint32_t* m) const {
    *m = DDLAddAttribute(table, column, name, type, args);
    // The setters want the address of a list pointer; a local copy supplies one, with this table
    // at its head as number 1.
    DDL* list = table;
    // Column number 0 means that the add failed, and the test order then skips the location call.
    // If setting the location fails, the column stays in the table, which Elements2Dll deletes as
    // a whole.
    if (*m == 0 || !DDLSetAttributeLocation(&list, 1, *m, offset, length)) return failed(kind);
    return true;
  }
  // The length grows but never shrinks: the values "yes", "no" and "maybe" take it to 3, leave it
  // at 3 and then raise it to 5.
  void raise_length(uint32_t m, int32_t to) const {
    DDL* list = table;
    if (to > DDLGetAttributeLength(table, 1, m)) DDLSetAttributeLength(&list, 1, m, to);
  }
  void permit(uint32_t m, const UCString* value) const {
    DDL* list = table;
    DDLAddAttributeValue(&list, 1, m, value);
  }
};

// A char column NAME for a value of a radio group or a SELECT: made with
// the value's length when *m is 0, else raised to it; the value permitted.
bool char_value(const Field& f, uint32_t* m, const UCString* value, const char* kind) {
  // The caller keeps *m between values: the first one creates the column and stores its number,
  // later ones find it set. The location is set on creation alone, so it stays that of the first
  // value's tag.
  if (*m == 0) {
    ColumnName column(f.name);
    DDLTypeArgs args;
    args.length = text_length(value);
    if (!f.add(column.text, kDdlChar, args, kind, m)) return false;
  } else {
    f.raise_length(*m, text_length(value));
  }
  f.permit(*m, value);
  return true;
}

bool radio(const Field& f, const UCString* value) {
  if (is_empty(value)) return f.bad_value(f.name);
  // The name is cut before the lookup, since the table holds cut names; looking up a longer one
  // would miss the group's column and add a second for the next button.
  ColumnName column(f.name);
  uint32_t m = DDLGetAttributeNo(f.table, 1, column.text);
  return char_value(f, &m, value, " (radio)");
}

bool checkbox(const Field& f, const UCString* value) {
  UCString on[6];
  uc_ascstrcpy(on, "on");
  // Browsers submit "on" for a ticked checkbox without a VALUE. The substitute also enters the
  // column name: NAME "news" without a VALUE gives the column "newson".
  const UCString* true_value = is_empty(value) ? on : value;
  ColumnName column(f.name, true_value);
  DDLTypeArgs args;
  args.true_value = true_value;
  uint32_t m = 0;
  return f.add(column.text, kDdlBoolean, args, " (checkbox)", &m);
}

bool select_multiple(const Field& f, const Element* options) {
  // Each option gets its own column because several may be chosen at once: NAME "colour" with the
  // values "red" and "blue" gives "colourred" and "colourblue". A SELECT without options adds no
  // column and still succeeds.
  for (const Element* o = options; o != nullptr; o = o->next) {
    const UCString* value = option_value(o);
    if (value == nullptr) return f.bad_value(f.name);
    ColumnName column(f.name, value);
    DDLTypeArgs args;
    args.true_value = value;
    uint32_t m = 0;
    if (!f.add(column.text, kDdlBoolean, args, " (select multiple)", &m)) return false;
  }
  return true;
}

bool select_one(const Field& f, const Element* options) {
  // Starts at 0 without a lookup, so the first option creates the column and the others widen it.
  // The options "S", "XL" and "M" give one column of length 2 with three permitted values.
  uint32_t m = 0;
  for (const Element* o = options; o != nullptr; o = o->next) {
    const UCString* value = option_value(o);
    if (value == nullptr) return f.bad_value(f.name);
    if (!char_value(f, &m, value, " (select)")) return false;
  }
  return true;
}

bool text_field(const Field& f, const UCString* size) {
  ColumnName column(f.name);
  DDLTypeArgs args;
  uint32_t type = kDdlVarchar;
  // The presence of SIZE decides the type, not its value: SIZE "abc" still gives a char column,
  // with length 0.
  if (size != nullptr) {
    type = kDdlChar;
    args.length = size_value(size);
  }
  uint32_t m = 0;
  return f.add(column.text, type, args, " (text)", &m);
}

// The columns of one field element.
bool add_columns(DDL* table, const Element* e, size_t size, char* message) {
  const Value* first = e->values;
  const UCString* type_text = GetVarText(first, kTokType);
  int type = kUnknown;
  // A TYPE attribute takes precedence over the tag, which counts only when TYPE is absent.
  if (type_text != nullptr) {
    type = html_GetInputType(type_text);
  } else if (e->tag_token == kTokInputS) {
    type = kInput;
  } else if (e->tag_token == kTokTextareaS) {
    type = kTextarea;
  } else if (e->tag_token == kTokSelectS) {
    type = kSelect;
  }
  // Must come before the name check, since buttons commonly have no NAME and would otherwise make
  // the whole FORM fail.
  if (type == kSubmit || type == kReset || type == kImage) return true;

  Field f{table, GetVarText(first, kTokName), GetTagOffset(first), GetTagOffset(first),
          GetTagLength(first), size, message};
  // A location of -1 is stored as 0, while messages go on showing the -1 from tag_offset.
  if (f.offset < 0) f.offset = 0;
  if (f.length < 0) f.length = 0;
  if (is_empty(f.name)) {
    sprintfmax(size, message, "Input/textarea tag has bad name at offset %d", f.tag_offset);
    return false;
  }
  const UCString* value = GetVarText(first, kTokValue);
  switch (type) {
    case kRadio:
      return radio(f, value);
    case kCheckbox:
      return checkbox(f, value);
    case kSelect:
      // MULTIPLE is a flag that the parser records without a value, so its presence is tested
      // rather than its text. The options hang on the first Value of the SELECT's chain, where the
      // grammar put them.
      if (ExistsVar(first, kTokMultiple)) return select_multiple(f, GetVarSelectOptions(first));
      return select_one(f, GetVarSelectOptions(first));
    default:
      return text_field(f, GetVarText(first, kTokSize));
  }
}

}  // namespace

int ParseDdl(ParserInput* input, DDL** list, ParseInfo* info, uint16_t errmax, UCString* errbuf) {
  // Cleared before the parse, so that the caller finds NULL and no stale pointer when the parse
  // fails.
  if (list != nullptr) *list = nullptr;
  return parse_page(input, info, errmax, errbuf, [&](const ParseInfo* found) {
    char message[kParseMessageSize] = "";
    // A failed check leaves its message but stops nothing: the tables are still derived and the
    // result stays 1, so a caller has to look at errbuf as well.
    if (!IsValidForm(found, sizeof message, message))
      uc_sprintfmax(errmax, errbuf, "%s", message);
    if (list != nullptr) {
      // A buffer of its own, so that a derivation without a message leaves the text of IsValidForm
      // in errbuf.
      char conversion[kParseMessageSize] = "";
      *list = HtmlElements2Dll(HtmlElements, sizeof conversion, conversion);
      if (conversion[0] != '\0') uc_sprintfmax(errmax, errbuf, "%s", conversion);
    }
  });
}

int ParseHTML(ParserInput* input, ParseInfo* info, uint16_t errmax, UCString* errbuf) {
  return parse_page(input, info, errmax, errbuf, [](const ParseInfo*) {});
}

// The three items are looked up independently, so their order on the page is not checked. A
// missing one hands a NULL chain to the offset and length lookups.
void GetParseInfo(const HtmlElement* chain, ParseInfo* info) {
  const HtmlElement* body_start = GetHtmlElementsType(chain, kHtmlBodyStart);
  const HtmlElement* body_end = GetHtmlElementsType(chain, kHtmlBodyEnd);
  const HtmlElement* form = GetHtmlElementsType(chain, kHtmlForm);
  const Value* start = body_start != nullptr ? body_start->values : nullptr;
  const Value* end = body_end != nullptr ? body_end->values : nullptr;
  const Value* attrs = form != nullptr ? form->values : nullptr;
  info->body_start_offset = GetTagTokenOffsetForToken(start, kTokBodyS);
  info->body_start_length = GetTagTokenLengthForToken(start, kTokBodyS);
  info->body_end_offset = GetTagTokenOffsetForToken(end, kTokBodyE);
  info->body_end_length = GetTagTokenLengthForToken(end, kTokBodyE);
  info->action_offset = GetAttributeValueOffsetForToken(attrs, kTokAction);
  info->action_length = GetAttributeValueOrgLengthForToken(attrs, kTokAction);
  // The scanner's tag list, which stays empty for HTML pages.
  info->tags = CreateGenpgInfo(genpg_values);
}

const HtmlElement* GetHtmlElementsType(const HtmlElement* chain, int32_t type) {
  for (; chain != nullptr; chain = chain->next)
    if (chain->type == type) return chain;
  return nullptr;
}

int IsValidForm(const ParseInfo* info, size_t size, char* message) {
  // Offset 0 is valid, as a tag may open the page, but a length has to be at least 1. BODY is
  // tested first, so its message wins when ACTION is missing too.
  if (info->body_start_offset < 0 || info->body_start_length < 1 || info->body_end_offset < 0 ||
      info->body_end_length <= 0) {
    strcpymax(size, message, "Bad HTML BODY or not specified.", nullptr);
    return 0;
  }
  if (info->action_offset < 0 || info->action_length <= 0) {
    strcpymax(size, message, "Bad HTML FORM ACTION or not specified.", nullptr);
    return 0;
  }
  return 1;
}

DDL* HtmlElements2Dll(const HtmlElement* chain, size_t size, char* message) {
  DDL* head = nullptr;
  DDL** tail = &head;
  uint32_t tables = 0;
  // The search resumes behind the FORM just handled, which skips BODY items in between and keeps
  // page order.
  for (const HtmlElement* form = GetHtmlElementsType(chain, kHtmlForm);
       form != nullptr && tables < kDdlMaxTables;
       form = GetHtmlElementsType(form->next, kHtmlForm)) {
    DDL* table = Elements2Dll(kDerivedTableName, form->elements,
                              GetAttributeValueOffsetForToken(form->values, kTokAction),
                              GetAttributeValueOrgLengthForToken(form->values, kTokAction), size,
                              message);
    // Tables already linked are kept and returned; later FORMs are not tried. A FORM without
    // fields ends the list here with no message.
    if (table == nullptr) break;
    *tail = table;
    tail = &table->next;
    ++tables;
  }
  return head;
}

DDL* Elements2Dll(const char* name, const Element* elements, int32_t action_offset,
                  int32_t action_length, size_t size, char* message) {
  if (elements == nullptr) return nullptr;
  DDL* table = DDLCreate(name, name, action_offset, action_length);
  if (table == nullptr) {
    strcpymax(size, message, "Some insernal error occured", nullptr);
    return nullptr;
  }
  for (const Element* e = elements; e != nullptr; e = e->next) {
    if (!add_columns(table, e, size, message)) {
      // The half-built table is freed here, so the caller gets either a complete table, which it
      // then owns, or NULL.
      DDLDelete(table);
      return nullptr;
    }
  }
  return table;
}

UCString* GetVarText(const Value* chain, int32_t attribute_token) {
  return ValueText(chain, attribute_token);
}

// Finds flags too, which have an attribute token but no text, so GetVarText could not tell them
// from absent ones.
int ExistsVar(const Value* chain, int32_t attribute_token) {
  for (; chain != nullptr; chain = chain->next)
    if (chain->attribute_token == attribute_token) return 1;
  return 0;
}

int32_t GetElementTag(const Element* element) {
  return element == nullptr ? kTokNoToken : element->tag_token;
}

Element* GetVarSelectOptions(const Value* value) {
  return value == nullptr ? nullptr : value->options;
}
