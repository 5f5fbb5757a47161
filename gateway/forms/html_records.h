// The records that the form parser builds from an HTML page: a Value per
// token, attribute or tag it keeps, an Element per tag inside a FORM or a
// SELECT, and an HtmlElement per top-level item (BODY start tag, BODY end
// tag, FORM), with their constructors, accessors, the debug printers and the
// parse result that the last parse left.
//
// A tag is the chain of its attribute Values (next pointers); every Value
// of the chain carries the tag token, the tag offset and the tag length. A
// tag without attributes is a chain of one Value without text whose
// attribute token is 258. Offsets and lengths are in characters of the page
// text (the scanner's byte figures halved).
//
// Ownership: a Value owns its text, its collected text and its option list
// (the Elements of a SELECT, which own their tag chains); an Element owns
// its tag chain (its collected text is its first Value's); an HtmlElement
// owns its Value chain and its Elements (for a BODY tag its one Element
// shares the HtmlElement's chain). The parse result belongs to the parser:
// it is freed when the next parse starts and at ExitLex and ExitValues.
//
// Allocation failures end the process with "malloc failed\n" on standard
// error and exit code 1: a page parse has no way to go on without them.
#pragma once

#include <cstdint>

#include "gateway/base/ucstring.h"

struct Element;

struct Value {
  int32_t tag_token;        // the start tag this value belongs to; 258 until set
  int32_t tag_offset;       // the tag's offset; -1 until set
  int32_t tag_length;       // "<" to ">" inclusive; -1 until set
  int32_t attribute_token;  // the attribute whose value this is; 258 until set
  int32_t value_token;      // the token of the value itself
  int32_t value_offset;     // of its first character (a string's opening quote)
  int32_t value_length;     // of the value text
  int32_t full_length;      // of the token in the page (a string with its quotes)
  UCString* text_text;      // collected text behind the tag (an option's label)
  UCString* text;           // the value text (a string without its quotes)
  Element* options;         // a SELECT's OPTION elements, else NULL
  Value* next;              // the next Value of the same chain
};

struct Element {
  int32_t tag_token;    // copied from the first Value of the chain
  Value* values;        // the tag's chain
  UCString* text_text;  // the first Value's collected text, not owned
  Element* next;
};

// Types of HtmlElement.
enum HtmlElementType : int32_t { kHtmlBodyStart = 0, kHtmlBodyEnd = 1, kHtmlForm = 2 };

struct HtmlElement {
  int32_t type;
  Value* values;       // the BODY tag's chain, or the FORM's attributes
  Element* elements;   // one Element for a BODY tag; a FORM's fields in page order
  HtmlElement* next;
};

// ---- Values ----------------------------------------------------------------------

// A new Value for a token whose bytes (UCS-2, `bytes` long) begin at the
// byte offset: tag token and attribute token 258, tag offset and length -1,
// value token = token, value offset = byte offset / 2. With a text and a
// positive length the value text is copied and terminated: for a STRING the
// characters between the quotes ((bytes - 4) / 2; a token too short for two
// quotes has the empty text) with full length = text length + 2, for any
// other token all of it (bytes / 2) with full length = text length. Without
// a text: no text, both lengths 0.
Value* CreateValue(int32_t token, const char* text, int32_t bytes, int32_t byte_offset);
// Frees the Value with its texts and options; NULL is accepted.
void DeleteValue(Value* value);
// Frees a chain along its next pointers; NULL is accepted.
void DeleteValues(Value* chain);

// ---- Grammar actions -------------------------------------------------------------

// A NULL chain becomes one Value without text with attribute token 258;
// every Value of the chain gets the tag token, offset and length. Returns
// the chain.
Value* CreateTag(int32_t tag_token, Value* chain, int32_t offset, int32_t length);
// A NULL value becomes a new Value without text; sets its attribute token.
Value* CreateAttribute(int32_t attribute_token, Value* value);
// NULL chain: the list unchanged; else a new Element for the chain placed
// in front of the list.
Element* AddElement(Element* list, Value* chain);
HtmlElement* CreateHtmlElement(int32_t type, Value* values, Element* elements);
// b appended behind the last element of a; a, or b when a is NULL.
HtmlElement* ChainHtmlElements(HtmlElement* a, HtmlElement* b);
// The collected text of a tag from a chain of text Values, in order: when
// the tag's offset is negative (an option's always is) it becomes the first
// text's offset; each gap between the end of the text so far (tag offset +
// collected length) and a text's offset comes back as that many blanks. The
// text is stored in the first Value of the tag; the text Values stay the
// caller's. A NULL tag chain is first replaced by a tag of token 258 without
// location. Returns the tag chain.
Value* SetValueTextText(Value* tag, const Value* texts);

// Frees an Element list with the chains it owns.
void DeleteElements(Element* list);
// Frees an HtmlElement chain with everything it owns.
void DeleteHtmlElements(HtmlElement* chain);

// ---- Accessors (the last column of each for NULL or not found) -------------------

int32_t GetValueToken(const Value* value);               // 258
UCString* GetValueText(const Value* value);              // NULL
UCString* GetValueTextText(const Value* value);          // NULL
int32_t GetValueOffset(const Value* value);              // -1
int32_t GetValueLength(const Value* value);              // -1
int32_t GetTagOffset(const Value* value);                // -1
int32_t GetTagLength(const Value* value);                // -1
// By the first Value of the chain with that attribute token.
UCString* ValueText(const Value* chain, int32_t attribute_token);                    // NULL
int32_t GetAttributeValueOffsetForToken(const Value* chain, int32_t attribute_token);  // -1
int32_t GetAttributeValueLengthForToken(const Value* chain, int32_t attribute_token);  // -1
// Its full length, quotes included.
int32_t GetAttributeValueOrgLengthForToken(const Value* chain, int32_t attribute_token);  // -1
// By the first Value of the chain with that tag token.
int32_t GetTagTokenOffsetForToken(const Value* chain, int32_t tag_token);  // -1
int32_t GetTagTokenLengthForToken(const Value* chain, int32_t tag_token);  // -1

// ---- Debug printers (standard output) ----------------------------------------------

// The attribute's text ("%us"); nothing when absent.
void PrintValue(const Value* chain, int32_t attribute_token);
// The tag name ("%-20s "), the NAME text, a blank, the SIZE text, a blank,
// the TYPE text and a line feed.
void PrintVar(int32_t tag_token, const Value* chain);
void PrintElements(const Element* list);
// Per item ">>>>>>>>>>>>>>><<<<<<<<<<<<<<<\n", its ACTION text, a line feed
// and its elements.
void PrintHtmlElements(const HtmlElement* chain);

// ---- The parse result --------------------------------------------------------------

// The HtmlElement chain of the last page parsed, in page order; set when a
// parse succeeds.
extern HtmlElement* HtmlElements;
// The scanner's value list of template tags; no scanner rule adds to it.
extern Value* genpg_values;
// Both free the value list and empty it; 1.
int InitValues();
int ExitValues();
// Frees the element chain of the last parse and empties it.
void FreeHtmlElements();

// For tests: Values, Elements and HtmlElements made and not yet freed.
int64_t HtmlRecordsLive();
