// Form-variable names: the scheme by which the table-definition editor names
// its form fields after the table number N, the column number M and the
// property, the generators of those names, their recognisers, the
// dispatcher that routes one posted field to its table-definition setter,
// the table of the other form fields the design dialogue knows, and the
// walks over a posted entry list that rebuild the definitions and find the
// form location ("fl_") and the form ("f_").
//
// Names (N and M decimal, above 0, leading zeros allowed; letters compared
// exactly): "tab%d" table name, "datif%d" date/time format, "tab%d_f%d"
// column name, and behind it "_t" type, "_t_l" length, "_t_d" decimals,
// "_c" form-field name, "_btv" true value, "_aoii" and "_lii" the field's
// offset and length in the uploaded form; "tab%d_c" table comment,
// "tab%d_offset" and "tab%d_length" the ACTION location.
//
// Numbers are read by the 32-bit rules: "tab4294967297" is table
// 2147483647 (which the table list then refuses). A name, or the part of it
// before the underscore that separates its property, of more than 99
// characters is no name of the scheme, and so is a number of more than 99
// digits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/entries.h"
#include "gateway/base/ucstring.h"
#include "gateway/forms/table_definition.h"

// Longest part of a name before its separating underscore.
constexpr size_t kFnvMaxPart = 99;
// The other form fields, compared ignoring case; each keeps the last value
// given for it, narrowed and cut to 99 characters.
constexpr int kOtherFfvCount = 14;
constexpr size_t kOtherFfvValueSize = 100;
extern const char* const OtherFFVNames[kOtherFfvCount];

// ---- Generators ----------------------------------------------------------------
// 8-bit names cut to size - 1 characters; 1 when at least one character was
// written, else 0.

int fnvNameTab2Text(int n, size_t size, char* buffer);
int fnvDaTiF2Text(int n, size_t size, char* buffer);
int fnvNameField2Text(int n, int m, size_t size, char* buffer);
int fnvNameType2Text(int n, int m, size_t size, char* buffer);
int fnvNameLength2Text(int n, int m, size_t size, char* buffer);
int fnvNameDec2Text(int n, int m, size_t size, char* buffer);
int fnvNameAtOffsetInInput2Text(int n, int m, size_t size, char* buffer);
int fnvNameLengthInInput2Text(int n, int m, size_t size, char* buffer);
int fnvNameFieldComment2Text(int n, int m, size_t size, char* buffer);
int fnvNameFieldBTV2Text(int n, int m, size_t size, char* buffer);
int fnvNameTabComment2Text(int n, size_t size, char* buffer);
int fnvNameTabAtOffsetInInput2Text(int n, size_t size, char* buffer);
int fnvNameTabLengthInInput2Text(int n, size_t size, char* buffer);

// ---- Recognisers ---------------------------------------------------------------
// 1 for a name of their kind with N (and M) stored, else 0 (also for NULL).

int fnvNamIsTab(const UCString* name, int* n);
int fnvNamIsDaTiF(const UCString* name, int* n);
int fnvNamIsField(const UCString* name, int* n, int* m);
int fnvNamIsType(const UCString* name, int* n, int* m);
int fnvNamIsLength(const UCString* name, int* n, int* m);
int fnvNamIsDec(const UCString* name, int* n, int* m);
int fnvNamIsFieldComment(const UCString* name, int* n, int* m);
int fnvNamIsFieldBTV(const UCString* name, int* n, int* m);
int fnvNamIsFieldAtOffsetInInput(const UCString* name, int* n, int* m);
int fnvNamIsFieldLengthInInput(const UCString* name, int* n, int* m);
int fnvNamIsTabComment(const UCString* name, int* n);
int fnvNamIsTabAtOffsetInInput(const UCString* name, int* n);
int fnvNamIsTabLengthInInput(const UCString* name, int* n);

// ---- Dispatch and other names --------------------------------------------------

// Hands a posted field to its setter: 1 when the value is NULL (nothing to
// store) or the name is a form-variable name or an other name (whose value
// is kept), whatever the setter did; 0 for any other name.
int fnv2ddl(const UCString* name, const UCString* value, DDL** list);
// 1 with the index of the first other name equal to `name` ignoring case.
int Otherfnv(const UCString* name, int* index);
// Keeps the value (narrowed, cut to 99 characters) for that other name; 1.
int fnvSetOtherValue(int index, const UCString* value);
// The value kept for the other name equal to `name` ignoring case; NULL
// for a name that is none.
const char* fnvGetOtherValue(const char* name);
// 1 with the value stored when the name is exactly "fl_" / "f_", else 0.
int fnv2formlocation(const UCString* name, UCString* value, UCString** location);
int fnv2form(const UCString* name, UCString* value, UCString** form);

// ---- Posted entry lists --------------------------------------------------------

// Hands every entry's name and value to fnv2ddl in order; results are not
// checked.
void Entries2Ddl(uint32_t count, Entry* entries, DDL** list);
// Sets both outputs to NULL, then takes the value of the first "fl_" entry
// with a value as the form location and of the first such "f_" entry as the
// form (pointers into the entries).
void Entries2FormLocation(uint32_t count, Entry* entries, UCString** location, UCString** form);
