// Form-variable names: generators, recognisers, the dispatcher to the
// table-definition setters, the other known form fields and the walks over a
// posted entry list.
#include "gateway/forms/form_variables.h"

#include <cstring>

#include "gateway/base/format.h"
#include "gateway/forms/text_units.h"

// The position in this table is the key shared with OtherFFVValues: Otherfnv returns it and
// fnvSetOtherValue stores under it, so reordering the names changes what an index held by a caller
// refers to. Both searches compare against every slot up to kOtherFfvCount, so raising the count
// needs a name for each new slot.
const char* const OtherFFVNames[kOtherFfvCount] = {
    "FormDefinition", "?",         "servernode", "serverdb", "user",       "password", "body_s_ao",
    "body_s_lg",      "body_e_ao", "body_e_lg",  "SqlStmt",  "HiddenForm", "FormUrl",  "WhatTable",
};

namespace {

using forms_text::equals_ignoring_case;

// Static storage starts zeroed, so a field that was never set reads as an empty string. The values
// belong to the whole process and keep the last text stored until another set overwrites or clears
// it.
char OtherFFVValues[kOtherFfvCount][kOtherFfvValueSize];

// A piece of a UCString name: its first `length` units.
struct Span {
  // Borrowed, not copied: the name must outlive the span. After head() the text runs on past the
  // span, so length, not a terminator, marks its end.
  const UCString* text;
  size_t length;

  // No bounds check here; callers compare against length first.
  unsigned unit(size_t i) const { return forms_text::unit_at(text, i); }
  Span head(size_t n) const { return Span{text, n}; }
  // A unit takes two bytes, hence 2 * from for the pointer but plain from for the length. From
  // must not exceed length, or the unsigned subtraction wraps. For "tab3_f12", tail(5) starts ten
  // bytes in and holds the three units "f12".
  Span tail(size_t from) const { return Span{text + 2 * from, length - from}; }
};

// A null name fails here, which is how every recogniser comes to answer 0 for it.
bool whole(const UCString* name, Span* span) {
  if (name == nullptr) return false;
  *span = Span{name, uc_strlen(name)};
  return true;
}

// The units from `from` on are exactly the 8-bit text.
bool rest_equals(Span s, size_t from, const char* word) {
  size_t n = std::strlen(word);
  // The first test has to precede the subtraction, which would wrap for a from beyond the end.
  if (s.length < from || s.length - from != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (s.unit(from + i) != static_cast<unsigned char>(word[i])) return false;
  return true;
}

bool starts_with(Span s, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (s.length < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (s.unit(i) != static_cast<unsigned char>(prefix[i])) return false;
  return true;
}

// The units from `from` to the end: one to 99 decimal digits whose value,
// read by the 32-bit rules, is above 0.
bool number_from(Span s, size_t from, int* value) {
  // At least one digit must follow, and the upper bound keeps the digits and their terminator
  // within the buffer below.
  if (s.length <= from || s.length - from > kFnvMaxPart) return false;
  char digits[kFnvMaxPart + 1];
  size_t k = 0;
  for (size_t i = from; i < s.length; ++i) {
    unsigned u = s.unit(i);
    // Signs and blanks are refused here, before the conversion sees them. Leading zeros pass, so
    // "tab007" and "tab7" both give table 7.
    if (u < '0' || u > '9') return false;
    digits[k++] = static_cast<char>(u);
  }
  digits[k] = '\0';
  int32_t v = strtol32(digits, nullptr);
  // Numbering starts at 1: "tab0" is not a table name.
  if (v <= 0) return false;
  *value = v;
  return true;
}

// "tab%d" or "datif%d".
bool is_table(Span s, const char* prefix, int* n) {
  // The length limit covers the prefix too, so "tab" leaves room for at most 96 digits.
  return s.length <= kFnvMaxPart && starts_with(s, prefix) &&
         number_from(s, std::strlen(prefix), n);
}

// Splits at the last underscore: the part before it (at most 99
// characters) and the rest after it.
bool split(Span s, Span* before, Span* rest) {
  // Here i is one past the unit examined, so the unsigned counter can stop at 0 without wrapping.
  // In "tab3_f12_t_l" the last underscore is unit 10, found at i = 11: before becomes "tab3_f12_t"
  // and rest becomes "l".
  for (size_t i = s.length; i > 0; --i) {
    if (s.unit(i - 1) == '_') {
      // An overlong front part fails the whole name; no earlier underscore is tried.
      if (i - 1 > kFnvMaxPart) return false;
      *before = s.head(i - 1);
      *rest = s.tail(i);
      return true;
    }
  }
  return false;
}

// For "tab3_f12" the split gives "tab3" and "f12", so n is 3 and m, read from behind the "f", is
// 12. When the second number fails, n has already been written, so callers pass locals.
bool is_field(Span s, int* n, int* m) {
  Span before, rest;
  return split(s, &before, &rest) && is_table(before, "tab", n) && starts_with(rest, "f") &&
         number_from(rest, 1, m);
}

// "tab%d_<property>".
bool is_table_property(Span s, const char* property, int* n) {
  Span before, rest;
  // Since the split is at the last underscore, "tab3_f12_c" leaves "tab3_f12" in front, whose
  // underscore is no digit, and the match fails. That lets tables and fields share the property
  // "c".
  return split(s, &before, &rest) && rest_equals(rest, 0, property) && is_table(before, "tab", n);
}

// "tab%d_f%d_<property>".
bool is_field_property(Span s, const char* property, int* n, int* m) {
  Span before, rest;
  return split(s, &before, &rest) && rest_equals(rest, 0, property) && is_field(before, n, m);
}

// "tab%d_f%d_t_<property>".
bool is_type_property(Span s, const char* property, int* n, int* m) {
  Span before, rest;
  // Names are peeled from the right: "tab3_f12_t_l" loses "l" here, then "t" in is_field_property,
  // and is_field reads 3 and 12 from what remains.
  return split(s, &before, &rest) && rest_equals(rest, 0, property) &&
         is_field_property(before, "t", n, m);
}

// Stores through the out-pointers only on a match.
int table_level(const UCString* name, bool (*recognise)(Span, int*), int* n) {
  Span s;
  int vn;
  if (!whole(name, &s) || !recognise(s, &vn)) return 0;
  if (n != nullptr) *n = vn;
  return 1;
}

// The recogniser works on locals because it can fill the table number and still fail on the field
// number; the caller's n and m then stay as they were. Either pointer may be null when only the
// yes or no matters.
int column_level(const UCString* name, bool (*recognise)(Span, int*, int*), int* n, int* m) {
  Span s;
  int vn, vm;
  if (!whole(name, &s) || !recognise(s, &vn, &vm)) return 0;
  if (n != nullptr) *n = vn;
  if (m != nullptr) *m = vm;
  return 1;
}

// Success is read from the buffer: 1 when the formatting left text in it, 0 when it is empty. The
// numbers are not checked, so 0 or a negative one yields a name that the recognisers refuse.
template <class... A>
int generate(size_t size, char* buffer, const char* format, A... a) {
  if (buffer == nullptr || size == 0) return 0;
  sprintfmax(size, buffer, format, a...);
  return buffer[0] != '\0' ? 1 : 0;
}

// Folds only ASCII letters, independent of the locale. A shorter string differs at its terminator,
// so neither is read past its end.
bool asc_equals_ignoring_case(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
    if (ca == '\0') return true;
  }
}

// The recognisers deliver only numbers above 0, so the change to unsigned keeps the value.
uint32_t number(int v) { return static_cast<uint32_t>(v); }

}  // namespace

// ---- Generators ----------------------------------------------------------------

int fnvNameTab2Text(int n, size_t size, char* buffer) { return generate(size, buffer, "tab%d", n); }
int fnvDaTiF2Text(int n, size_t size, char* buffer) { return generate(size, buffer, "datif%d", n); }
int fnvNameField2Text(int n, int m, size_t size, char* buffer) {
  return generate(size, buffer, "tab%d_f%d", n, m);
}
// The type name is also the stem of the length and decimals names, which append "_l" and "_d" to
// it. A changed format here needs the same change in the recognisers, or posted fields are no
// longer matched.
int fnvNameType2Text(int n, int m, size_t size, char* buffer) {
  return generate(size, buffer, "tab%d_f%d_t", n, m);
}
int fnvNameLength2Text(int n, int m, size_t size, char* buffer) {
  return generate(size, buffer, "tab%d_f%d_t_l", n, m);
}
int fnvNameDec2Text(int n, int m, size_t size, char* buffer) {
  return generate(size, buffer, "tab%d_f%d_t_d", n, m);
}
int fnvNameAtOffsetInInput2Text(int n, int m, size_t size, char* buffer) {
  return generate(size, buffer, "tab%d_f%d_aoii", n, m);
}
int fnvNameLengthInInput2Text(int n, int m, size_t size, char* buffer) {
  return generate(size, buffer, "tab%d_f%d_lii", n, m);
}
int fnvNameFieldComment2Text(int n, int m, size_t size, char* buffer) {
  return generate(size, buffer, "tab%d_f%d_c", n, m);
}
int fnvNameFieldBTV2Text(int n, int m, size_t size, char* buffer) {
  return generate(size, buffer, "tab%d_f%d_btv", n, m);
}
int fnvNameTabComment2Text(int n, size_t size, char* buffer) {
  return generate(size, buffer, "tab%d_c", n);
}
int fnvNameTabAtOffsetInInput2Text(int n, size_t size, char* buffer) {
  return generate(size, buffer, "tab%d_offset", n);
}
int fnvNameTabLengthInInput2Text(int n, size_t size, char* buffer) {
  return generate(size, buffer, "tab%d_length", n);
}

// ---- Recognisers ---------------------------------------------------------------

int fnvNamIsTab(const UCString* name, int* n) {
  // The lambda captures nothing, so it converts to the plain function pointer that table_level
  // takes; the prefix is fixed inside it.
  return table_level(
      name, [](Span s, int* v) { return is_table(s, "tab", v); }, n);
}
int fnvNamIsDaTiF(const UCString* name, int* n) {
  return table_level(
      name, [](Span s, int* v) { return is_table(s, "datif", v); }, n);
}
int fnvNamIsField(const UCString* name, int* n, int* m) {
  return column_level(name, is_field, n, m);
}
int fnvNamIsType(const UCString* name, int* n, int* m) {
  return column_level(
      name, [](Span s, int* a, int* b) { return is_field_property(s, "t", a, b); }, n, m);
}
int fnvNamIsLength(const UCString* name, int* n, int* m) {
  return column_level(
      name, [](Span s, int* a, int* b) { return is_type_property(s, "l", a, b); }, n, m);
}
int fnvNamIsDec(const UCString* name, int* n, int* m) {
  return column_level(
      name, [](Span s, int* a, int* b) { return is_type_property(s, "d", a, b); }, n, m);
}
int fnvNamIsFieldComment(const UCString* name, int* n, int* m) {
  return column_level(
      name, [](Span s, int* a, int* b) { return is_field_property(s, "c", a, b); }, n, m);
}
int fnvNamIsFieldBTV(const UCString* name, int* n, int* m) {
  return column_level(
      name, [](Span s, int* a, int* b) { return is_field_property(s, "btv", a, b); }, n, m);
}
int fnvNamIsFieldAtOffsetInInput(const UCString* name, int* n, int* m) {
  return column_level(
      name, [](Span s, int* a, int* b) { return is_field_property(s, "aoii", a, b); }, n, m);
}
int fnvNamIsFieldLengthInInput(const UCString* name, int* n, int* m) {
  return column_level(
      name, [](Span s, int* a, int* b) { return is_field_property(s, "lii", a, b); }, n, m);
}
int fnvNamIsTabComment(const UCString* name, int* n) {
  return table_level(
      name, [](Span s, int* v) { return is_table_property(s, "c", v); }, n);
}
int fnvNamIsTabAtOffsetInInput(const UCString* name, int* n) {
  return table_level(
      name, [](Span s, int* v) { return is_table_property(s, "offset", v); }, n);
}
int fnvNamIsTabLengthInInput(const UCString* name, int* n) {
  return table_level(
      name, [](Span s, int* v) { return is_table_property(s, "length", v); }, n);
}

// ---- Dispatch and other names --------------------------------------------------

int fnv2ddl(const UCString* name, const UCString* value, DDL** list) {
  // A missing value counts as handled: the result is 1 even for an unknown name, and nothing is
  // stored.
  if (value == nullptr) return 1;
  int n, m;
  // No name fits two of these patterns, so the order of the tests does not affect the outcome.
  // Matching a name is enough for a result of 1; what the setter makes of the value is not
  // examined.
  if (fnvNamIsTab(name, &n)) {
    DDLSetName(list, number(n), value);
  } else if (fnvNamIsDaTiF(name, &n)) {
    DDLSetExternDaTiF(list, number(n), value);
  } else if (fnvNamIsField(name, &n, &m)) {
    DDLSetAttributeName(list, number(n), number(m), value);
  } else if (fnvNamIsType(name, &n, &m)) {
    DDLSetAttributeType(list, number(n), number(m), value);
  } else if (fnvNamIsLength(name, &n, &m)) {
    DDLSetAttributeLength(list, number(n), number(m), uc_toi(value));
  } else if (fnvNamIsDec(name, &n, &m)) {
    DDLSetAttributeDec(list, number(n), number(m), uc_toi(value));
  } else if (fnvNamIsFieldComment(name, &n, &m)) {
    DDLSetAttributeComment(list, number(n), number(m), value);
  } else if (fnvNamIsFieldBTV(name, &n, &m)) {
    DDLSetAttributeBTV(list, number(n), number(m), value);
  } else if (fnvNamIsFieldAtOffsetInInput(name, &n, &m)) {
    DDLSetAttributeAtOffsetInInput(list, number(n), number(m), uc_tol(value));
  } else if (fnvNamIsFieldLengthInInput(name, &n, &m)) {
    DDLSetAttributeLengthInInput(list, number(n), number(m), uc_tol(value));
  } else if (fnvNamIsTabComment(name, &n)) {
    DDLSetComment(list, number(n), value);
  } else if (fnvNamIsTabAtOffsetInInput(name, &n)) {
    DDLSetAtOffsetInInput(list, number(n), uc_toi(value));
  } else if (fnvNamIsTabLengthInInput(name, &n)) {
    DDLSetLengthInInput(list, number(n), uc_toi(value));
  } else {
    int index;
    // The index is set only on a match, so it must not be used before this test has passed.
    if (!Otherfnv(name, &index)) return 0;
    fnvSetOtherValue(index, value);
  }
  return 1;
}

// Case is ignored here, unlike in the numbered names, where "TAB1" is not recognised. The index is
// left untouched when nothing matches.
int Otherfnv(const UCString* name, int* index) {
  for (int i = 0; i < kOtherFfvCount; ++i) {
    if (equals_ignoring_case(name, OtherFFVNames[i])) {
      if (index != nullptr) *index = i;
      return 1;
    }
  }
  return 0;
}

int fnvSetOtherValue(int index, const UCString* value) {
  // The index may come from outside Otherfnv, so it is checked before it addresses the table.
  if (index < 0 || index >= kOtherFfvCount) return 0;
  if (value == nullptr)
    OtherFFVValues[index][0] = '\0';
  else
    uc_2ascii(kOtherFfvValueSize, OtherFFVValues[index], value);
  return 1;
}

// Null means an unknown name, while a known field without a value gives an empty string. The
// pointer leads into the shared table: the caller must not free it, and a later set of the same
// field changes the text behind it.
const char* fnvGetOtherValue(const char* name) {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < kOtherFfvCount; ++i)
    if (asc_equals_ignoring_case(name, OtherFFVNames[i])) return OtherFFVValues[i];
  return nullptr;
}

// Hands out the value pointer itself, not a copy. The result tells only that the name matched, so
// it can be 1 while *location is null.
int fnv2formlocation(const UCString* name, UCString* value, UCString** location) {
  if (name == nullptr || uc_ascstrcmp(name, "fl_") != 0) return 0;
  if (location != nullptr) *location = value;
  return 1;
}

int fnv2form(const UCString* name, UCString* value, UCString** form) {
  if (name == nullptr || uc_ascstrcmp(name, "f_") != 0) return 0;
  if (form != nullptr) *form = value;
  return 1;
}

// ---- Posted entry lists --------------------------------------------------------

void Entries2Ddl(uint32_t count, Entry* entries, DDL** list) {
  if (entries == nullptr) return;
  // The result is ignored, so entries with unknown names are skipped and the walk goes on.
  for (uint32_t i = 0; i < count; ++i) fnv2ddl(entries[i].name, entries[i].value, list);
}

void Entries2FormLocation(uint32_t count, Entry* entries, UCString** location, UCString** form) {
  *location = nullptr;
  *form = nullptr;
  if (entries == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    // The first entry with a value wins. A matching entry whose value is null leaves the pointer
    // null, so a later "fl_" can still fill it. Both results point at the entries' own values and
    // last only as long as those do.
    if (*location == nullptr) fnv2formlocation(entries[i].name, entries[i].value, location);
    if (*form == nullptr) fnv2form(entries[i].name, entries[i].value, form);
  }
}
