// The form parser's records (see html_records.h): constructors, the grammar
// actions, accessors, printers and the parse result.
#include "gateway/forms/html_records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gateway/base/format.h"
#include "gateway/forms/html_tokens.h"

// Builds, searches, prints and frees the linked records of a parsed page. Token bytes are copied
// once, into a Value; from there on the functions link records by storing pointers, so a chain
// handed over belongs to its new holder. The usual path is CreateValue, CreateAttribute,
// CreateTag, AddElement, CreateHtmlElement, ChainHtmlElements, and the delete functions walk the
// same structure from the top down. Collected text must be set before AddElement, which keeps a
// copy of that pointer.
HtmlElement* HtmlElements = nullptr;
Value* genpg_values = nullptr;

namespace {

// Raised by new_record and lowered by free_record; the text buffers are not counted.
int64_t live_records = 0;

[[noreturn]] void out_of_memory() {
  std::fputs("malloc failed\n", stderr);
  std::exit(1);
}

// The zero fill from calloc is what makes pointers NULL and lengths 0 in a fresh record, so the
// constructors set only fields that differ.
template <class T>
T* new_record() {
  T* record = static_cast<T*>(std::calloc(1, sizeof(T)));
  if (record == nullptr) out_of_memory();
  ++live_records;
  return record;
}

// NULL returns before the count is touched, so live_records stays balanced.
void free_record(void* record) {
  if (record == nullptr) return;
  --live_records;
  std::free(record);
}

// A terminated copy of `units` UCS-2 units.
UCString* copy_units(const void* from, size_t units) {
  auto* text = static_cast<UCString*>(std::malloc(2 * units + 2));
  if (text == nullptr) out_of_memory();
  if (units > 0) std::memcpy(text, from, 2 * units);
  text[2 * units] = text[2 * units + 1] = 0;
  return text;
}

// The first match wins, so a repeated attribute later in the chain is ignored.
const Value* find_attribute(const Value* chain, int32_t attribute_token) {
  for (; chain != nullptr; chain = chain->next)
    if (chain->attribute_token == attribute_token) return chain;
  return nullptr;
}

const Value* find_tag(const Value* chain, int32_t tag_token) {
  for (; chain != nullptr; chain = chain->next)
    if (chain->tag_token == tag_token) return chain;
  return nullptr;
}

}  // namespace

// ---- Values ----------------------------------------------------------------------

Value* CreateValue(int32_t token, const char* text, int32_t bytes, int32_t byte_offset) {
  Value* v = new_record<Value>();
  v->tag_token = kTokNoToken;
  v->tag_offset = -1;
  v->tag_length = -1;
  v->attribute_token = kTokNoToken;
  v->value_token = token;
  // The scanner counts bytes and a character takes two: byte offset 40 becomes character 20.
  v->value_offset = byte_offset / 2;
  if (text != nullptr && bytes > 0) {
    if (token == kTokString) {
      // A quote takes two bytes at each end. "ab" with its quotes is 8 bytes: (8 - 4) / 2 = 2
      // units, full length 4. Below 4 bytes the count is held at 0 so that it cannot go negative.
      int32_t units = bytes >= 4 ? (bytes - 4) / 2 : 0;
      v->text = copy_units(text + 2, static_cast<size_t>(units));
      v->value_length = units;
      v->full_length = units + 2;
    } else {
      int32_t units = bytes / 2;
      v->text = copy_units(text, static_cast<size_t>(units));
      v->value_length = units;
      v->full_length = units;
    }
  }
  return v;
}

void DeleteValue(Value* value) {
  if (value == nullptr) return;
  std::free(value->text);
  std::free(value->text_text);
  // Recursion: the options are Elements whose chains come back through DeleteValues.
  DeleteElements(value->options);
  free_record(value);
}

void DeleteValues(Value* chain) {
  while (chain != nullptr) {
    // The link is read first because the record holding it is gone after the delete.
    Value* next = chain->next;
    DeleteValue(chain);
    chain = next;
  }
}

// ---- Grammar actions -------------------------------------------------------------

Value* CreateTag(int32_t tag_token, Value* chain, int32_t offset, int32_t length) {
  // A tag without attributes still needs one Value to carry its token and location.
  if (chain == nullptr) chain = CreateValue(kTokNoToken, nullptr, 0, 0);
  for (Value* v = chain; v != nullptr; v = v->next) {
    v->tag_token = tag_token;
    v->tag_offset = offset;
    v->tag_length = length;
  }
  return chain;
}

Value* CreateAttribute(int32_t attribute_token, Value* value) {
  if (value == nullptr) value = CreateValue(kTokNoToken, nullptr, 0, 0);
  value->attribute_token = attribute_token;
  return value;
}

// Adding in front takes constant time but reverses the order: adding C, then B, then A gives A, B,
// C. A list in page order therefore has to be added from its last tag to its first.
Element* AddElement(Element* list, Value* chain) {
  if (chain == nullptr) return list;
  Element* e = new_record<Element>();
  e->tag_token = chain->tag_token;
  e->values = chain;
  // Only the pointer is copied. A later SetValueTextText on this chain would free that text and
  // leave the Element with a stale pointer.
  e->text_text = chain->text_text;
  e->next = list;
  return e;
}

HtmlElement* CreateHtmlElement(int32_t type, Value* values, Element* elements) {
  HtmlElement* h = new_record<HtmlElement>();
  h->type = type;
  h->values = values;
  h->elements = elements;
  return h;
}

// b may be a whole chain, but must not already be part of a, or the list would become a ring.
HtmlElement* ChainHtmlElements(HtmlElement* a, HtmlElement* b) {
  if (a == nullptr) return b;
  HtmlElement* last = a;
  while (last->next != nullptr) last = last->next;
  last->next = b;
  return a;
}

// Works in two passes, one to measure and one to fill. Example: tag offset -1, "Red" at 10 and
// "car" at 15. The tag offset becomes 10, the first text ends at 13, the gap is 2 blanks, and the
// result is 8 units, "Red  car".
Value* SetValueTextText(Value* tag, const Value* texts) {
  if (tag == nullptr) tag = CreateTag(kTokNoToken, nullptr, -1, -1);
  // Without texts, any text collected earlier stays in place.
  if (texts == nullptr) return tag;
  if (tag->tag_offset < 0) {
    for (Value* v = tag; v != nullptr; v = v->next) v->tag_offset = texts->value_offset;
  }
  // Units of the collected text: the gaps as blanks and every text.
  int64_t end = tag->tag_offset;
  size_t units = 0;
  for (const Value* t = texts; t != nullptr; t = t->next) {
    // A text that starts before the current end adds no blanks; the test also keeps a negative gap
    // out of the unsigned sum.
    if (t->value_offset > end) units += static_cast<size_t>(t->value_offset - end);
    units += static_cast<size_t>(t->value_length);
    end = static_cast<int64_t>(tag->tag_offset) + static_cast<int64_t>(units);
  }
  auto* collected = static_cast<UCString*>(std::malloc(2 * units + 2));
  if (collected == nullptr) out_of_memory();
  size_t at = 0;
  for (const Value* t = texts; t != nullptr; t = t->next) {
    // The same reckoning as in the measuring pass; the two must agree, or the fill could overrun
    // the buffer.
    int64_t so_far = static_cast<int64_t>(tag->tag_offset) + static_cast<int64_t>(at);
    for (int64_t gap = t->value_offset - so_far; gap > 0; --gap) {
      collected[2 * at] = ' ';
      collected[2 * at + 1] = 0;
      ++at;
    }
    if (t->value_length > 0 && t->text != nullptr) {
      std::memcpy(collected + 2 * at, t->text, 2 * static_cast<size_t>(t->value_length));
      at += static_cast<size_t>(t->value_length);
    }
  }
  collected[2 * at] = collected[2 * at + 1] = 0;
  // The old text is released only after the new one is complete.
  std::free(tag->text_text);
  tag->text_text = collected;
  return tag;
}

void DeleteElements(Element* list) {
  while (list != nullptr) {
    Element* next = list->next;
    DeleteValues(list->values);
    free_record(list);
    list = next;
  }
}

void DeleteHtmlElements(HtmlElement* chain) {
  while (chain != nullptr) {
    HtmlElement* next = chain->next;
    for (Element* e = chain->elements; e != nullptr;) {
      Element* following = e->next;
      // A BODY item's Element points at the item's own chain. Skipping it here leaves that chain
      // to the single delete after the loop; DeleteElements would free it as well.
      if (e->values != chain->values) DeleteValues(e->values);
      free_record(e);
      e = following;
    }
    DeleteValues(chain->values);
    free_record(chain);
    chain = next;
  }
}

// ---- Accessors -------------------------------------------------------------------

int32_t GetValueToken(const Value* value) {
  return value == nullptr ? kTokNoToken : value->value_token;
}
UCString* GetValueText(const Value* value) { return value == nullptr ? nullptr : value->text; }
UCString* GetValueTextText(const Value* value) {
  return value == nullptr ? nullptr : value->text_text;
}
int32_t GetValueOffset(const Value* value) { return value == nullptr ? -1 : value->value_offset; }
int32_t GetValueLength(const Value* value) { return value == nullptr ? -1 : value->value_length; }
int32_t GetTagOffset(const Value* value) { return value == nullptr ? -1 : value->tag_offset; }
int32_t GetTagLength(const Value* value) { return value == nullptr ? -1 : value->tag_length; }

// NULL means either no such attribute or one without text. GetAttributeValueLengthForToken tells
// them apart: -1 when absent, 0 for an attribute made without a value. The text still belongs to
// its Value.
UCString* ValueText(const Value* chain, int32_t attribute_token) {
  return GetValueText(find_attribute(chain, attribute_token));
}
int32_t GetAttributeValueOffsetForToken(const Value* chain, int32_t attribute_token) {
  return GetValueOffset(find_attribute(chain, attribute_token));
}
int32_t GetAttributeValueLengthForToken(const Value* chain, int32_t attribute_token) {
  return GetValueLength(find_attribute(chain, attribute_token));
}
// Added to the value offset, this gives the place just behind the token: a quoted "ab" at 20 has
// full length 4 and ends at 24.
int32_t GetAttributeValueOrgLengthForToken(const Value* chain, int32_t attribute_token) {
  const Value* v = find_attribute(chain, attribute_token);
  return v == nullptr ? -1 : v->full_length;
}
int32_t GetTagTokenOffsetForToken(const Value* chain, int32_t tag_token) {
  return GetTagOffset(find_tag(chain, tag_token));
}
int32_t GetTagTokenLengthForToken(const Value* chain, int32_t tag_token) {
  return GetTagLength(find_tag(chain, tag_token));
}

// ---- Debug printers ----------------------------------------------------------------

void PrintValue(const Value* chain, int32_t attribute_token) {
  const UCString* text = ValueText(chain, attribute_token);
  if (text != nullptr) uc_fprintf(stdout, "%us", text);
}

// A missing attribute prints as nothing, while the separating blanks remain.
void PrintVar(int32_t tag_token, const Value* chain) {
  std::printf("%-20s ", PTokenText(tag_token));
  PrintValue(chain, kTokName);
  std::fputc(' ', stdout);
  PrintValue(chain, kTokSize);
  std::fputc(' ', stdout);
  PrintValue(chain, kTokType);
  std::fputc('\n', stdout);
}

void PrintElements(const Element* list) {
  for (; list != nullptr; list = list->next) PrintVar(list->tag_token, list->values);
}

void PrintHtmlElements(const HtmlElement* chain) {
  for (; chain != nullptr; chain = chain->next) {
    std::fputs(">>>>>>>>>>>>>>><<<<<<<<<<<<<<<\n", stdout);
    PrintValue(chain->values, kTokAction);
    std::fputc('\n', stdout);
    PrintElements(chain->elements);
  }
}

// ---- The parse result --------------------------------------------------------------

int InitValues() { return ExitValues(); }

int ExitValues() {
  DeleteValues(genpg_values);
  // Clearing the pointer lets InitValues and ExitValues run repeatedly without freeing the list
  // twice.
  genpg_values = nullptr;
  return 1;
}

// Texts and records taken from the last parse result become invalid here, so callers must copy
// what they want to keep.
void FreeHtmlElements() {
  DeleteHtmlElements(HtmlElements);
  HtmlElements = nullptr;
}

int64_t HtmlRecordsLive() { return live_records; }
