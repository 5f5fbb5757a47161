// The form grammar (see form_grammar.h), parsed by hand: one function per
// construct, a loop per list, one token of look-ahead. Beside it runs a
// count of the entries that the grammar's LR parse stack would hold: each
// token shifted and each list closed by its empty rule adds one, each rule
// reduced takes its symbols and leaves one. Records made along the way are
// held by scoped owners until they join the result, so that a parse that
// fails frees everything it made.
#include "gateway/forms/form_grammar.h"

#include <cstdio>

#include "gateway/forms/html_records.h"
#include "gateway/forms/html_scanner.h"
#include "gateway/forms/html_tokens.h"
#include "gateway/forms/parser_switch.h"

char yyerrorstring[kYyErrorSize] = "";

namespace {

// A chain of records under construction (Values, Elements or
// HtmlElements, linked by their next pointers), freed unless released.
template <class T, void (*Free)(T*)>
struct Owned {
  T* head = nullptr;
  T** tail = &head;

  Owned() = default;
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { Free(head); }
  // Appends a record or a chain of them.
  void append(T* record) {
    *tail = record;
    while (*tail != nullptr) tail = &(*tail)->next;
  }
  T* release() {
    T* h = head;
    head = nullptr;
    tail = &head;
    return h;
  }
};

using Chain = Owned<Value, DeleteValues>;
using Elements = Owned<Element, DeleteElements>;
using Items = Owned<HtmlElement, DeleteHtmlElements>;

enum Outcome { kAccepted = 0, kSyntaxError = 1, kOverflow = 2 };

struct Parser {
  int32_t tok = kTokEnd;
  int32_t depth = 1;  // the LR stack holds its start state
  int outcome = kAccepted;

  void next() { tok = yylex(); }
  // A token shifted, or a list closed by its empty rule.
  bool push() {
    if (depth >= kParseStackMax) {
      yyerror("parser stack overflow");
      outcome = kOverflow;
      return false;
    }
    ++depth;
    return true;
  }
  // A rule of `symbols` (at least one) reduced.
  void reduce(int32_t symbols) { depth -= symbols - 1; }
  // A list of `elements` closed: its empty rule, then one rule per element.
  bool close_list(int32_t elements) {
    if (!push()) return false;
    depth -= elements;
    return true;
  }
  bool error() {
    yyerror("parse error");
    outcome = kSyntaxError;
    return false;
  }
  // Shifts the current token when it is the one the grammar needs here.
  bool shift(int32_t token) { return tok == token ? push() : error(); }
  // The Value of the current token, taken before the next is read.
  Value* token_value() const { return CreateValue(tok, yytext, yyleng, PrevCurrentOffset); }
};

bool is_field_attribute(int32_t t) {
  switch (t) {
    case kTokName:
    case kTokSize:
    case kTokAlign:
    case kTokMaxlength:
    case kTokSrc:
    case kTokType:
    case kTokValue:
    case kTokRows:
    case kTokCols:
    case kTokIdentifier:
      return true;
    default:
      return false;
  }
}

bool is_flag(int32_t t) { return t == kTokChecked || t == kTokMultiple || t == kTokSelected; }

bool is_form_attribute(int32_t t) {
  return t == kTokAction || t == kTokAmethod || t == kTokEnctype;
}

bool is_value(int32_t t) {
  switch (t) {
    case kTokName:
    case kTokSize:
    case kTokIs:
    case kTokNumber:
    case kTokString:
    case kTokAlign:
    case kTokChecked:
    case kTokMaxlength:
    case kTokSrc:
    case kTokType:
    case kTokTextt:
    case kTokValue:
    case kTokIdentifier:
    case kTokRows:
    case kTokCols:
    case kTokNonWhiteSeq:
      return true;
    default:
      return false;
  }
}

// "=" value behind an attribute name that has been shifted.
bool attribute_value(Parser& p, int32_t name, Chain* out) {
  if (!p.shift(kTokIs)) return false;
  p.next();
  if (!is_value(p.tok)) return p.error();
  if (!p.push()) return false;
  out->append(CreateAttribute(name, p.token_value()));
  p.reduce(1);  // value
  p.reduce(3);  // attribute
  p.next();
  return true;
}

// The attributes of a field tag or BODY, or of a FORM.
bool attributes(Parser& p, bool form, Chain* out) {
  int32_t count = 0;
  for (;;) {
    const int32_t name = p.tok;
    if (form ? !is_form_attribute(name)
             : !(is_field_attribute(name) || is_flag(name) || name == kTokTextt))
      break;
    if (!p.push()) return false;
    if (is_flag(name) && !form) {
      out->append(CreateAttribute(name, nullptr));
      p.reduce(1);
      p.next();
    } else {
      p.next();
      if (name == kTokTextt && !form && p.tok != kTokIs) {
        out->append(CreateAttribute(name, nullptr));
        p.reduce(1);
      } else if (!attribute_value(p, name, out)) {
        return false;
      }
    }
    ++count;
  }
  return p.close_list(count);
}

// A start tag's "<..." token and its closing ">", with the attributes
// between them: the tag chain with its location.
Value* tag(Parser& p, int32_t tag_token) {
  Chain start;
  start.append(p.token_value());
  if (!p.push()) return nullptr;
  p.reduce(1);  // the start tag
  p.next();
  Chain attrs;
  if (!attributes(p, false, &attrs) || !p.shift(kTokTagE)) return nullptr;
  Chain end;
  end.append(p.token_value());
  p.reduce(1);  // tag_end
  p.reduce(3);
  const int32_t offset = start.head->value_offset;
  const int32_t length = end.head->value_offset - offset + end.head->value_length;
  return CreateTag(tag_token, attrs.release(), offset, length);
}

// The start, attributes and ">" of an OPTION or a FORM, whose tokens make
// no Values of their own.
bool start_tag(Parser& p, bool form, Chain* attrs) {
  if (!p.push()) return false;
  p.next();
  if (!attributes(p, form, attrs) || !p.shift(kTokTagE)) return false;
  p.reduce(3);
  return true;
}

// OPTION_S attributes ">" { TEXT_TEXT } [ "</OPTION>" ]
Value* option(Parser& p) {
  Chain attrs;
  if (!start_tag(p, false, &attrs)) return nullptr;
  Chain option_tag;
  option_tag.append(CreateTag(kTokOptionS, attrs.release(), -1, -1));
  p.next();
  Chain texts;
  int32_t count = 0;
  while (p.tok == kTokTextText) {
    if (!p.push()) return nullptr;
    texts.append(p.token_value());
    p.reduce(1);  // option_text
    p.next();
    ++count;
  }
  if (!p.close_list(count)) return nullptr;
  if (p.tok == kTokOptionTagEnd) {
    if (!p.push()) return nullptr;
    p.reduce(3);
    p.next();
  } else {
    p.reduce(2);
  }
  SetValueTextText(option_tag.head, texts.head);
  return option_tag.release();
}

// SELECT_S attributes ">" { option } "</SELECT>"
Value* select(Parser& p) {
  Chain select_tag;
  select_tag.append(tag(p, kTokSelectS));
  if (select_tag.head == nullptr) return nullptr;
  p.next();
  Elements options;
  int32_t count = 0;
  while (p.tok == kTokOptionS) {
    Value* o = option(p);
    if (o == nullptr) return nullptr;
    options.append(AddElement(nullptr, o));
    ++count;
  }
  if (!p.close_list(count) || !p.shift(kTokSelectTagEnd)) return nullptr;
  p.reduce(3);  // select
  p.reduce(1);  // form_item
  select_tag.head->options = options.release();
  p.next();
  return select_tag.release();
}

// FORM_S form_attributes ">" { item } "</FORM>"
HtmlElement* form(Parser& p) {
  Chain attrs;
  if (!start_tag(p, true, &attrs)) return nullptr;
  p.next();
  Elements items;
  int32_t count = 0;
  for (;; ++count) {
    if (p.tok == kTokTextText) {
      if (!p.push()) return nullptr;
      p.reduce(1);
      p.next();
    } else if (p.tok == kTokInputS || p.tok == kTokTextareaS) {
      Value* field = tag(p, p.tok);
      if (field == nullptr) return nullptr;
      items.append(AddElement(nullptr, field));
      p.reduce(1);  // form_item
      p.next();
    } else if (p.tok == kTokSelectS) {
      Value* s = select(p);
      if (s == nullptr) return nullptr;
      items.append(AddElement(nullptr, s));
    } else {
      break;
    }
  }
  if (!p.close_list(count) || !p.shift(kTokFormE)) return nullptr;
  p.reduce(3);  // form
  p.reduce(1);  // element
  Value* form_attrs = attrs.release();
  HtmlElement* h = CreateHtmlElement(kHtmlForm, form_attrs, items.release());
  p.next();
  return h;
}

// One BODY tag: its HtmlElement with a one-element list for the tag.
HtmlElement* body_item(int32_t type, Value* tag_chain) {
  return CreateHtmlElement(type, tag_chain, AddElement(nullptr, tag_chain));
}

int page(Parser& p, Items* items) {
  p.next();
  int32_t count = 0;
  for (;; ++count) {
    if (p.tok == kTokTextText) {
      if (!p.push()) return p.outcome;
      p.reduce(1);
      p.next();
    } else if (p.tok == kTokBodyS) {
      Value* t = tag(p, kTokBodyS);
      if (t == nullptr) return p.outcome;
      items->append(body_item(kHtmlBodyStart, t));
      p.reduce(1);  // element
      p.next();
    } else if (p.tok == kTokBodyE) {
      if (!p.push()) return p.outcome;
      Value* v = p.token_value();
      p.reduce(1);  // body_end_tag
      p.reduce(1);  // body_end
      p.reduce(1);  // element
      items->append(body_item(kHtmlBodyEnd, CreateTag(kTokBodyE, v, v->value_offset,
                                                      v->value_length)));
      p.next();
    } else if (p.tok == kTokFormS) {
      HtmlElement* f = form(p);
      if (f == nullptr) return p.outcome;
      items->append(f);
    } else {
      break;
    }
  }
  if (!p.close_list(count)) return p.outcome;
  p.reduce(1);  // page
  if (p.tok != kTokEnd) {
    p.error();
    return p.outcome;
  }
  return kAccepted;
}

}  // namespace

int yyparse() {
  InitLex();
  Parser p;
  Items items;
  int outcome = page(p, &items);
  if (LexInputError() != nullptr) {
    std::snprintf(yyerrorstring, sizeof yyerrorstring, "%s", LexInputError());
    return kSyntaxError;
  }
  if (outcome == kAccepted) HtmlElements = items.release();
  return outcome;
}

void yyerror(const char* message) {
  std::snprintf(yyerrorstring, sizeof yyerrorstring, "Input error: '%s' at line %d\n", message,
           CurrentLine);
}

int parse() {
  if (ParserInitialized != 1) return 0;
  begexcl(YaccLexParserExcl, 0, nullptr);
  const int outcome = yyparse();
  if (outcome == 0) {
    std::fputs("Ok, well done\n", stdout);
    PrintHtmlElements(HtmlElements);
  } else {
    std::fputs("Too bad\n", stdout);
  }
  endexcl(YaccLexParserExcl, 0, nullptr);
  return outcome == 0 ? 1 : 0;
}
